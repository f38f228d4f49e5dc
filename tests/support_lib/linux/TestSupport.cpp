// The test helpers of a Linux host: its temporary folders, its stamps and time zone, and
// running the built program with exactly the environment a test gives it.
#include "support_lib/TestSupport.h"

#include "support_lib/HostSupport.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <set>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The test process's own environment, an array of NAME=value strings closed by a null pointer;
// ChildEnvironment filters it for a child.
extern char** environ;

namespace korvane::test {

namespace fs = std::filesystem;

namespace {

// A folder short enough, and plain enough, to hold the tests' DOS paths: a few 8.3 names of
// letters and digits, at most 24 characters as a DOS path, and writable.
bool IsPlainShortFolder(const fs::path& path) {
    // Counts the path as it will read in DOS: 2 for the drive, then one backslash and the name for
    // each part. /var/tmp becomes C:\var\tmp and gives 2 + 4 + 4 = 10.
    std::size_t dosLength = 2;
    for (const fs::path& part : path.relative_path()) {
        const std::string name = part.string();
        bool plain = !name.empty() && name.size() <= 8;
        for (char c : name) {
            // A dot, dash or underscore also makes the name not plain, so a folder with an
            // extension is refused. The cast is needed because isalnum is undefined for a negative
            // char.
            plain = plain && std::isalnum(static_cast<unsigned char>(c)) != 0;
        }
        if (!plain) {
            return false;
        }
        dosLength += 1 + name.size();
    }
    // Making entries in a folder takes search permission as well as write permission.
    return dosLength <= 24 && access(path.c_str(), W_OK | X_OK) == 0;
}

} // namespace

const fs::path& TestFolderBase() {
    // Worked out once and then kept, so a later change of TMPDIR goes unseen. If the lambda
    // throws, the static stays unset and the next call tries again.
    static const fs::path base = [] {
        const char* tmpdir = std::getenv("TMPDIR");
        for (const char* candidate : {tmpdir, "/tmp"}) {
            // Links are resolved before the check, so it is the real path that has to be short. An
            // unset, empty or unresolvable TMPDIR gives an empty path, and /tmp gets its turn.
            std::error_code error;
            fs::path path =
                candidate != nullptr && *candidate != '\0' ? fs::canonical(candidate, error) : "";
            if (!path.empty() && !error && fs::is_directory(path, error) &&
                IsPlainShortFolder(path)) {
                return path;
            }
        }
        throw std::runtime_error("no folder for the tests' files: TMPDIR (" +
                                 std::string(tmpdir != nullptr ? tmpdir : "unset") +
                                 ") and /tmp are not short writable paths of 8.3 names");
    }();
    return base;
}

TempDir::TempDir() {
    // mkdtemp writes the name it chose over the six X's, so the pattern has to be a writable
    // string and holds the real path afterwards.
    std::string pattern = (TestFolderBase() / "korvane-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = fs::canonical(pattern);
}

TempDir::~TempDir() {
    RemoveTree(path_);
}

// Follows a symbolic link to its target and drops the fraction of a second.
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
    // The access time stays as it is; tv_sec is ignored beside UTIME_OMIT.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(seconds);
    // With no fraction set, ModifiedTime gives back the same number of seconds.
    times[1].tv_nsec = 0;
    if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
        throw std::runtime_error("cannot set time of " + path.string());
    }
}

// Reads the fields in the process's current time zone, so the result changes with TZ. The struct
// counts years from 1900 and months from 0: March 2024 is stored as 124 and 2. The -1 lets mktime
// find out whether summer time applies.
std::int64_t LocalSeconds(int year, int month, int day, int hour, int minute, int second) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&local));
}

// Puts the absolute path under C: without checking that its names fit 8.3: /tmp/a.txt becomes
// C:\tmp\a.txt. The root has no parts, and gets its backslash at the end.
std::string DosPathOf(const fs::path& path) {
    std::string dos = "C:";
    for (const fs::path& part : fs::absolute(path).relative_path()) {
        dos.append("\\").append(part.string());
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
        // Waits without a time limit, since a child may be silent for long. An interrupting signal
        // does not end the reading; another failure does.
        if (poll(fds, 2, -1) < 0 && errno != EINTR) {
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // A hang-up counts as readable: bytes may still be waiting in the pipe, and the read
            // that gives 0 is what marks its end.
            if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
                if (got > 0) {
                    sinks[i]->append(buffer, static_cast<std::size_t>(got));
                } else {
                    close(fds[i].fd);
                    // poll skips a negative descriptor, so the finished pipe no longer wakes the
                    // loop while the other is still being read.
                    fds[i].fd = -1;
                    --open;
                }
            }
        }
    }
}

} // namespace

namespace {

// The pointers lead into the strings' own buffers: the vector must outlive them and stay
// unchanged. The closing null is what execve takes as the end.
std::vector<char*> PointersTo(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) {
        pointers.push_back(s.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Without an equals sign, find gives npos and the whole text is the name.
std::string NameOf(const std::string& setting) {
    return setting.substr(0, setting.find('='));
}

bool IsLocaleVariable(const std::string& name) {
    return name == "LANG" || name == "LANGUAGE" || name.starts_with("LC_");
}

} // namespace

// Builds the environment from three sources: what the host has, less the names that would sway
// output; the defaults; and the test's settings. With LC_TIME=C alone given, the child gets
// TZ=UTC0 and that setting, but no LANG, because one locale variable is enough to drop the locale
// default.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& settings) {
    std::set<std::string> named;
    bool namesLocale = false;
    for (const std::string& setting : settings) {
        named.insert(NameOf(setting));
        namesLocale = namesLocale || IsLocaleVariable(NameOf(setting));
    }
    std::vector<std::string> defaults;
    if (named.count("TZ") == 0) {
        defaults.emplace_back("TZ=UTC0");
    }
    if (!namesLocale) {
        defaults.emplace_back("LANG=C.UTF-8");
    }
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string name = NameOf(*e);
        // The host's time zone, locale and NO_COLOR are dropped even when the test doesn't name
        // them, so a result does not depend on who runs it.
        if (named.count(name) == 0 && name != "TZ" && name != "NO_COLOR" &&
            !IsLocaleVariable(name)) {
            environment.emplace_back(*e);
        }
    }
    environment.insert(environment.end(), defaults.begin(), defaults.end());
    environment.insert(environment.end(), settings.begin(), settings.end());
    return environment;
}

namespace {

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
    // Both arrays are built before the fork, which leaves the child nothing to allocate. They
    // point into this function's own copies of the strings.
    std::vector<char*> argv = PointersTo(arguments);
    std::vector<char*> envp = PointersTo(environment);

    pid_t child = fork();
    if (child == 0) {
        int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, 0);
        // The copies made by dup2 don't carry close-on-exec, so they survive execve while the
        // pipes' original ends close there.
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        close(outPipe[0]);
        close(errPipe[0]);
        if (chdir(cwd.c_str()) != 0) {
            _exit(127);
        }
        execve(program.c_str(), argv.data(), envp.data());
        // Reached when execve fails. _exit skips the exit handlers and the buffered output
        // inherited from the test process, which would otherwise run or appear twice.
        _exit(127);
    }
    // While the parent held a write end, the reads below would never come to an end.
    close(outPipe[1]);
    close(errPipe[1]);
    ProgramResult result;
    // Draining comes before waitpid: a child blocked on a full pipe would never exit.
    DrainPipes(outPipe[0], errPipe[0], result.out, result.err);
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by signal 11 gives 139, as a shell would report it.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

} // namespace

ProgramResult RunKorvane(const std::vector<std::string>& arguments, const fs::path& cwd,
                         const std::vector<std::string>& environment) {
    std::vector<std::string> argv{KORVANE_BINARY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return Spawn(KORVANE_BINARY, argv, cwd, ChildEnvironment(environment));
}

ProgramResult RunShell(const std::string& script, const fs::path& cwd,
                       const std::vector<std::string>& environment) {
    std::vector<std::string> settings = environment;
    // Lets the script call the built program as $KORVANE.
    settings.push_back(std::string("KORVANE=") + KORVANE_BINARY);
    return Spawn("/bin/sh", {"sh", "-c", script}, cwd, ChildEnvironment(settings));
}

ShortTempDir::ShortTempDir() {
    // Eight characters in all, so the folder's name fits the 8.3 form. The base is already
    // canonical, and the result needs no resolving.
    std::string pattern = (TestFolderBase() / "KVXXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
    dosPath_ = ShortDosPath("C:", path_);
    if (dosPath_.empty()) {
        // The destructor doesn't run when a constructor throws, so the new folder is removed here.
        fs::remove(path_);
        throw std::runtime_error("not an 8.3 path: " + path_.string());
    }
}

ShortTempDir::~ShortTempDir() {
    RemoveTree(path_);
}

ScopedEnvironment::ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
    // The old value is copied before setenv can invalidate the pointer. hadValue_ tells an empty
    // variable from an unset one, which the destructor must unset again.
    if (const char* old = std::getenv(name)) {
        hadValue_ = true;
        oldValue_ = old;
    }
    setenv(name, value.c_str(), 1);
    // Makes the C library take up a changed TZ at once.
    tzset();
}

ScopedEnvironment::~ScopedEnvironment() {
    if (hadValue_) {
        setenv(name_.c_str(), oldValue_.c_str(), 1);
    } else {
        unsetenv(name_.c_str());
    }
    tzset();
}

fs::path FixturePath(const std::string& relative) {
    return fs::path(KORVANE_SOURCE_DIR) / "tests" / relative;
}

} // namespace korvane::test
