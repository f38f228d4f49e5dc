/*
 * Gives tests their temporary folders, file stamps, DOS spellings of paths, a check for locales,
 * and a way to run the built program or a shell script. A run copies the test process's
 * environment, adds the extra settings, forks, reads both output pipes to their end and then
 * collects the exit status. That order matters, since a child stuck on a full pipe can't exit. The
 * folder classes make their folder in the constructor and hand it to RemoveTree in the destructor.
 * System calls that fail while a folder, stamp or pipe is set up are reported as
 * std::runtime_error.
 */
#include "support_lib/TestSupport.h"

#include "support_lib/HostSupport.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <locale.h>
#include <poll.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace korvane::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
    // The trailing X's are replaced in place by mkdtemp. Resolving links afterwards makes path_
    // match what a program sees as its working directory.
    std::string pattern = (fs::temp_directory_path() / "korvane-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = fs::canonical(pattern);
}

TempDir::~TempDir() {
    RemoveTree(path_);
}

// Whole seconds of the link's target, not of the link.
std::int64_t ModifiedTime(const fs::path& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        throw std::runtime_error("cannot stat " + path.string());
    }
    return info.st_mtim.tv_sec;
}

void SetModifiedTime(const fs::path& path, std::int64_t seconds) {
    struct timespec times[2];
    times[0].tv_sec = 0;
    // Changes the modified time alone; the access time keeps its value.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(seconds);
    times[1].tv_nsec = 0;
    if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
        throw std::runtime_error("cannot set time of " + path.string());
    }
}

std::string DosPathOf(const fs::path& path) {
    std::string dos = "C:";
    for (const fs::path& part : fs::absolute(path).relative_path()) {
        dos += "\\" + part.string();
    }
    return dos == "C:" ? "C:\\" : dos;
}

namespace {

// Reads both pipes to their end without letting either fill up and stall the child.
void DrainPipes(int outFd, int errFd, std::string& out, std::string& err) {
    struct pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    int open = 2;
    char buffer[65536];
    while (open > 0) {
        // An interrupted poll is tried again; other errors give up on the rest of the output.
        if (poll(fds, 2, -1) < 0 && errno != EINTR) {
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // The end of a pipe may be reported as POLLHUP without POLLIN, so testing for POLLIN
            // alone could spin here forever.
            if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
                if (got > 0) {
                    sinks[i]->append(buffer, static_cast<std::size_t>(got));
                } else {
                    // The descriptors are closed here, not by the caller. Setting -1 makes both
                    // poll and the check above pass over this one.
                    close(fds[i].fd);
                    fds[i].fd = -1;
                    --open;
                }
            }
        }
    }
}

} // namespace

namespace {

// Gives copies, so that PointersTo can hand out writable pointers without touching the process's
// own strings.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& extra) {
    std::vector<std::string> strings;
    for (char** e = environ; *e != nullptr; ++e) {
        strings.emplace_back(*e);
    }
    strings.insert(strings.end(), extra.begin(), extra.end());
    return strings;
}

// Valid while the vector and its strings stay unchanged; the null pointer at the end is required
// by execve.
std::vector<char*> PointersTo(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) {
        pointers.push_back(s.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Runs program with the arguments (argv[0] included) in cwd and collects what it writes.
ProgramResult Spawn(const std::string& program, std::vector<std::string> arguments,
                    const fs::path& cwd, std::vector<std::string> environment) {
    int outPipe[2];
    int errPipe[2];
    // Close-on-exec, so a program that leaves a process behind (a server) does not keep the
    // pipes open and the wait for their end going.
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // Prepared before the fork, so that the child has just system calls left to make.
    std::vector<char*> argv = PointersTo(arguments);
    std::vector<char*> envp = PointersTo(environment);

    pid_t child = fork();
    if (child == 0) {
        int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        close(outPipe[0]);
        close(errPipe[0]);
        // The folder is changed before execve, so a relative program path would be looked up from
        // cwd. Failing here gives 127, the same as a program that can't be run.
        if (chdir(cwd.c_str()) != 0) {
            _exit(127);
        }
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    // The child has its own write ends; the parent's must go, or the pipes would never report
    // their end.
    close(outPipe[1]);
    close(errPipe[1]);
    ProgramResult result;
    DrainPipes(outPipe[0], errPipe[0], result.out, result.err);
    int status = 0;
    waitpid(child, &status, 0);
    // Exit code 3 gives 3, while an end by signal 6 gives 134.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

} // namespace

ProgramResult RunKorvane(const std::vector<std::string>& arguments, const fs::path& cwd,
                         const std::vector<std::string>& environment) {
    std::vector<std::string> argv{KORVANE_BINARY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return Spawn(KORVANE_BINARY, argv, cwd, EnvironmentWith(environment));
}

ProgramResult RunShell(const std::string& script, const fs::path& cwd) {
    // sh reads the script from its argument, and finds the built program in $KORVANE.
    return Spawn("/bin/sh", {"sh", "-c", script}, cwd,
                 EnvironmentWith({std::string("KORVANE=") + KORVANE_BINARY}));
}

ShortTempDir::ShortTempDir() {
    // Links are resolved in the base first, so the 8.3 check below sees the real names.
    fs::path base = fs::canonical(fs::temp_directory_path());
    std::string pattern = (base / "KVXXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
    dosPath_ = ShortDosPath("C:", path_);
    if (dosPath_.empty()) {
        // No destructor follows a throwing constructor, so the empty folder is taken away first.
        fs::remove(path_);
        throw std::runtime_error("not an 8.3 path: " + path_.string());
    }
}

ShortTempDir::~ShortTempDir() {
    RemoveTree(path_);
}

// Gives the first name whose LC_TIME part can't be loaded, or the empty text when all load or none
// is asked for. Each locale is freed again and none becomes current.
std::string MissingLocale(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        locale_t made = newlocale(LC_TIME_MASK, name.c_str(), static_cast<locale_t>(0));
        if (made == static_cast<locale_t>(0)) {
            return name;
        }
        freelocale(made);
    }
    return {};
}

fs::path FixturePath(const std::string& relative) {
    return fs::path(KORVANE_SOURCE_DIR) / "tests" / relative;
}

} // namespace korvane::test
