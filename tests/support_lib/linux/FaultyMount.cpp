/*
 * Starts a Python file system server as a child process, hands it the folders SOURCE and DISK, and
 * waits until DISK is mounted. The destructor unmounts it and ends the server.
 */
#include "support_lib/linux/FaultyMount.h"

#include "support_lib/TestSupport.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace korvane::test {

FaultyMount::FaultyMount(const std::filesystem::path& dir) : dir_(dir) {
    std::filesystem::create_directory(dir / "SOURCE");
    std::filesystem::create_directory(dir / "DISK");
    const std::string script =
        std::string(KORVANE_SOURCE_DIR) + "/tests/support_lib/linux/faulty_fs.py";
    server_ = fork();
    if (server_ == 0) {
        const int quiet = open("/dev/null", O_RDWR);
        dup2(quiet, 0);
        dup2(quiet, 1);
        dup2(quiet, 2);
        execl("/usr/bin/python3", "python3", script.c_str(), (dir / "SOURCE").c_str(),
              (dir / "DISK").c_str(), static_cast<char*>(nullptr));
        // Reached only when execl fails; _exit leaves without running the exit handlers copied
        // from the test process.
        _exit(127);
    }
    struct stat disk {
    }, outside{};
    // Waits at most 100 times 50 ms, 5 seconds. A mounted DISK has another device number than the
    // folder around it.
    for (int tries = 0; server_ > 0 && tries < 100 && !mounted_; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        mounted_ = stat((dir / "DISK").c_str(), &disk) == 0 && stat(dir.c_str(), &outside) == 0 &&
                   disk.st_dev != outside.st_dev;
    }
}

FaultyMount::~FaultyMount() {
    if (mounted_) {
        RunShell("fusermount -u DISK", dir_);
    }
    if (server_ > 0) {
        // The unmount comes before the signal, while the server can still answer; waitpid then
        // leaves no zombie.
        kill(server_, SIGTERM);
        waitpid(server_, nullptr, 0);
    }
}

} // namespace korvane::test
