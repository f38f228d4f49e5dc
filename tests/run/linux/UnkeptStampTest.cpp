// Stamps on a file system that answers a change of the last-write time with success and keeps
// none of it: a real FUSE mount of a folder (tests/run/forgetful-fs.py), with the built
// program run in it. "Stamped" is shown only where the file's date moved.
#include "run/ProgramRuns.h"
#include "support_lib/TestSupport.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace korvane {
namespace {

using namespace test;
namespace fs = std::filesystem;

// Debian's fusepy imports only in the system's own interpreter.
const char* const SystemPython = "/usr/bin/python3";
// The mount unmounts itself after this long, so a run that hangs on it ends.
constexpr int MountSeconds = 30;

// Why no mount can be made here, or "" when one may be.
std::string WhyNoMount() {
    if (access("/dev/fuse", R_OK | W_OK) != 0) {
        return "no usable /dev/fuse";
    }
    if (RunShell("command -v fusermount").exitCode != 0) {
        return "no fusermount";
    }
    if (RunShell(std::string(SystemPython) + " -c 'import fusepy'").exitCode != 0) {
        return "no python3-fusepy for " + std::string(SystemPython);
    }
    return "";
}

bool Mounted(const fs::path& mount) {
    struct stat inside {};
    struct stat outside {};
    return stat(mount.c_str(), &inside) == 0 && stat(mount.parent_path().c_str(), &outside) == 0 &&
           inside.st_dev != outside.st_dev;
}

// The folder's files seen through a forgetful mount, for the life of the object: unmounted and
// its process ended on every way out, a failed test's too.
class ForgetfulMount {
  public:
    ForgetfulMount(const fs::path& folder, const fs::path& mount, const char* mode)
        : mount_(mount), log_(mount.parent_path() / "mount.log") {
        fs::create_directory(mount);
        const std::string script = FixturePath("run/forgetful-fs.py").string();
        const std::string seconds = std::to_string(MountSeconds);
        child_ = fork();
        if (child_ == 0) {
            const int in = open("/dev/null", O_RDONLY);
            const int out = open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(in, 0);
            dup2(out, 1);
            dup2(out, 2);
            execl(SystemPython, SystemPython, "-W", "ignore", script.c_str(), mode, folder.c_str(),
                  mount.c_str(), seconds.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!Mounted(mount) && Running() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~ForgetfulMount() {
        RunShell("fusermount -u -z '" + mount_.string() + "' 2>/dev/null");
        if (Running()) {
            kill(child_, SIGTERM);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (Running() && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (Running()) {
                kill(child_, SIGKILL);
            }
        }
        if (child_ > 0 && !exited_) {
            waitpid(child_, nullptr, 0);
        }
    }
    ForgetfulMount(const ForgetfulMount&) = delete;
    ForgetfulMount& operator=(const ForgetfulMount&) = delete;

    bool Up() { return Running() && Mounted(mount_); }
    std::string Log() const { return fs::exists(log_) ? ReadFile(log_) : ""; }

  private:
    bool Running() {
        if (child_ <= 0 || exited_) {
            return false;
        }
        exited_ = waitpid(child_, nullptr, WNOHANG) == child_;
        return !exited_;
    }
    fs::path mount_;
    fs::path log_;
    pid_t child_ = -1;
    bool exited_ = false;
};

std::vector<std::string> Sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

// "alone": a change of the last-write time that leaves the access time alone is answered and
// not made, one that gives both times is made. "every": no change of times is made, and only a
// file that had the date already holds it. The mount numbers its files as it meets them, so the
// order a wildcard finds them in is not known here.
TEST(UnkeptStamp, StampedOnlyWhereTheDateIsOnTheFileAndCouldNotStampWhereItCannot) {
    if (const std::string why = WhyNoMount(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    struct Case {
        const char* mode;
        bool held;
    };
    for (const Case& c : {Case{"alone", true}, Case{"every", false}}) {
        SCOPED_TRACE(c.mode);
        ShortTempDir dir;
        const fs::path folder = dir / "REAL";
        fs::create_directory(folder);
        PutFixture("INFOZIP.ZIP", folder / "A.ZIP");
        PutFixture("SEVENZIP.ZIP", folder / "B.ZIP");
        PutFixture("PYFILE.ZIP", folder / "DATED.ZIP");
        SetModifiedTime(folder / "DATED.ZIP", NewestInUtc());
        const auto before = Contents(folder);
        ForgetfulMount mount(folder, dir / "MNT", c.mode);
        if (!mount.Up()) {
            GTEST_SKIP() << "the FUSE mount failed: " << mount.Log();
        }
        ProgramResult result = RunKorvane({"*.ZIP"}, dir / "MNT", InUtc);
        EXPECT_EQ(result.exitCode, 0);
        const std::string at = dir.DosPath() + "\\MNT\\";
        std::vector<std::string> lines = {StampedLine(at, "DATED.ZIP")};
        for (const char* name : {"A.ZIP", "B.ZIP"}) {
            lines.push_back(c.held ? StampedLine(at, name)
                                   : "Could not stamp " + at + name + " " + NewestText);
            EXPECT_EQ(ModifiedTime(folder / name), c.held ? NewestInUtc() : OldStamp) << name;
        }
        EXPECT_EQ(result.out.substr(0, Output({}).size()), Output({}));
        EXPECT_EQ(Sorted(LinesOf(result.out)), Sorted(lines));
        EXPECT_EQ(ModifiedTime(folder / "DATED.ZIP"), NewestInUtc());
        EXPECT_EQ(Contents(folder), before);
    }
}

} // namespace
} // namespace korvane
