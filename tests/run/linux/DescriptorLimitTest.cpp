// The built program in a process allowed few descriptors: what it keeps open for later (the
// copy of standard output aside) gives way to the archive it works on, so a run that can open one
// archive at a time redates every one, in the right zone, with the ring and without it.
#include "run/ProgramRuns.h"
#include "support_lib/TestSupport.h"

#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace korvane {
namespace {

using namespace test;
namespace fs = std::filesystem;

// Every system call but the ring's setup is allowed; that one fails as on a kernel without it
// (or a container that forbids it), so the program reads the plain way.
bool RefuseTheRing() {
    struct sock_filter rules[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_io_uring_setup, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    struct sock_fprog program = {static_cast<unsigned short>(std::size(rules)), rules};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

struct Limit {
    const char* what;
    rlim_t descriptors; // the three standard ones included
    bool ringRefused;
};

// Runs the program in cwd with the standard descriptors alone open (output and errors to files)
// and at most limit.descriptors of them.
ProgramResult RunWithFewDescriptors(const Limit& limit, const std::vector<std::string>& arguments,
                                    const fs::path& cwd, const std::vector<std::string>& settings) {
    TempDir outputs;
    const fs::path out = outputs / "out";
    const fs::path err = outputs / "err";
    std::vector<std::string> argv{KORVANE_BINARY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environment = ChildEnvironment(settings);
    std::vector<char*> argp, envp;
    for (std::string& text : argv) {
        argp.push_back(text.data());
    }
    for (std::string& text : environment) {
        envp.push_back(text.data());
    }
    argp.push_back(nullptr);
    envp.push_back(nullptr);
    pid_t child = fork();
    if (child == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int toOut = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int toErr = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || toOut < 0 || toErr < 0 || dup2(in, 0) < 0 || dup2(toOut, 1) < 0 ||
            dup2(toErr, 2) < 0 || chdir(cwd.c_str()) != 0) {
            _exit(120);
        }
        close_range(3, ~0U, 0);
        const struct rlimit few = {limit.descriptors, limit.descriptors};
        if (setrlimit(RLIMIT_NOFILE, &few) != 0 || (limit.ringRefused && !RefuseTheRing())) {
            _exit(121);
        }
        execve(KORVANE_BINARY, argp.data(), envp.data());
        _exit(122);
    }
    ProgramResult result;
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) {
        return result;
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = ReadFile(out);
    result.err = ReadFile(err);
    return result;
}

// Standard input, output and error, the program's copy of its output, and one archive.
constexpr rlim_t OneArchiveAtATime = 5;

const Limit Limits[] = {
    {"one archive at a time, with the ring", OneArchiveAtATime, false},
    {"one archive at a time, the plain way", OneArchiveAtATime, true},
    {"one more, with the ring", OneArchiveAtATime + 1, false},
    {"one more, the plain way", OneArchiveAtATime + 1, true},
    {"a few more, with the ring", OneArchiveAtATime + 4, false},
};

// A zone other than the tests' own: a stamp taken in the wrong zone is an hour off. (A build with
// the leak checker would look at the ending process through a descriptor of its own, and these
// runs have none to spare: it is left out, where there is one.)
const std::vector<std::string> InBerlin = {"TZ=Europe/Berlin", "ASAN_OPTIONS=detect_leaks=0"};

std::int64_t NewestInBerlin() {
    ScopedEnvironment zone("TZ", "Europe/Berlin");
    return LocalSeconds(2023, 11, 2, 18, 45, 12);
}

TEST(DescriptorLimit, AWildcardRunOverHundredsOfArchivesStampsEveryOne) {
    ShortTempDir dir;
    std::vector<std::string> names;
    for (int number = 0; number < 300; ++number) {
        char name[16];
        std::snprintf(name, sizeof name, "A%04d.ZIP", number);
        PutFixture("INFOZIP.ZIP", dir / name);
        names.push_back(name);
    }
    std::vector<std::string> lines;
    for (const std::string& name : names) {
        lines.push_back(StampedLine(dir.DosPath() + "\\", name));
    }
    const std::int64_t newest = NewestInBerlin();
    for (const Limit& limit : Limits) {
        SCOPED_TRACE(limit.what);
        for (const std::string& name : names) {
            SetModifiedTime(dir / name, OldStamp);
        }
        ProgramResult result = RunWithFewDescriptors(limit, {"*.ZIP"}, dir.Path(), InBerlin);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, Output(lines));
        int wrong = 0;
        for (const std::string& name : names) {
            wrong += ModifiedTime(dir / name) != newest;
        }
        EXPECT_EQ(wrong, 0);
    }
}

// The shell's list over more folders than the view keeps open: a long name's alias needs its
// folder's names, read while the last folder's archive and listing are kept.
TEST(DescriptorLimit, ArchivesOfManyFoldersNamedByTheShellAreAllStamped) {
    ShortTempDir dir;
    std::vector<std::string> arguments, lines;
    for (int number = 0; number < 80; ++number) {
        const std::string folder = "D" + std::to_string(number);
        fs::create_directory(dir / folder);
        PutFixture("INFOZIP.ZIP", dir / folder / "backup-final.zip");
        arguments.push_back(folder + "/backup-final.zip");
        lines.push_back(StampedLine(folder + "\\", "BACKUP~1.ZIP"));
    }
    const std::int64_t newest = NewestInBerlin();
    for (const Limit& limit : Limits) {
        SCOPED_TRACE(limit.what);
        for (const std::string& argument : arguments) {
            SetModifiedTime(dir / argument, OldStamp);
        }
        ProgramResult result = RunWithFewDescriptors(limit, arguments, dir.Path(), InBerlin);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.out, Output(lines));
        int wrong = 0;
        for (const std::string& argument : arguments) {
            wrong += ModifiedTime(dir / argument) != newest;
        }
        EXPECT_EQ(wrong, 0);
    }
}

} // namespace
} // namespace korvane
