// Signals to a run whose output goes to a file: an interrupted run still reports every archive it
// stamped (the lines it held back for large writes are not lost with the process), and a signal
// the run was started with ignored stays ignored.
#include "support_lib/TestSupport.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace korvane {
namespace {

namespace fs = std::filesystem;

constexpr int Archives = 6000;
constexpr std::int64_t OldStamp = 946684800; // 2000-01-01, older than every entry

fs::path ArchiveName(const fs::path& dir, int i) {
    char name[16];
    std::snprintf(name, sizeof name, "A%05d.ZIP", i);
    return dir / name;
}

int CountLines(const std::string& text, const std::string& start) {
    int count = 0;
    for (std::size_t at = 0; (at = text.find(start, at)) != std::string::npos; ++at) {
        count += at == 0 || text[at - 1] == '\n';
    }
    return count;
}

// A folder of archives that all need stamping.
void FillFolder(const fs::path& folder) {
    const std::string archive = test::ReadFile(test::FixturePath("archive/fixtures/INFOZIP.ZIP"));
    for (int i = 0; i < Archives; ++i) {
        test::WriteFile(ArchiveName(folder, i), archive);
        test::SetModifiedTime(ArchiveName(folder, i), OldStamp);
    }
}

// Starts a wildcard redate of folder with its output to a file, the signal ignored when
// ignored is not 0, and sends it the signal once some archives are stamped, long before a
// buffer of lines would be full. Gives the wait status.
int RunAndSignal(const fs::path& folder, const fs::path& output, int signal, int ignored) {
    const pid_t child = fork();
    if (child == 0) {
        int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, STDOUT_FILENO);
        if (ignored != 0) {
            std::signal(ignored, SIG_IGN);
        }
        if (::chdir(folder.c_str()) == 0) {
            ::execl(KORVANE_BINARY, KORVANE_BINARY, "*.ZIP", static_cast<char*>(nullptr));
        }
        ::_exit(127);
    }
    const fs::path watched = ArchiveName(folder, 20);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (test::ModifiedTime(watched) == OldStamp && std::chrono::steady_clock::now() < limit) {
        std::this_thread::yield();
    }
    ::kill(child, signal);
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

TEST(SignalledRunTest, AnInterruptedRunToAFileKeepsALineForEveryStampedArchive) {
    test::TempDir folder;
    test::TempDir outputDir;
    FillFolder(folder.Path());
    const fs::path output = outputDir / "out.txt";
    const int status = RunAndSignal(folder.Path(), output, SIGINT, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before it was interrupted";
    EXPECT_EQ(WTERMSIG(status), SIGINT);

    int stamped = 0;
    for (int i = 0; i < Archives; ++i) {
        stamped += test::ModifiedTime(ArchiveName(folder.Path(), i)) != OldStamp;
    }
    const int lines = CountLines(test::ReadFile(output), "Stamped ");
    EXPECT_GT(stamped, 20);
    // The signal may come between an archive's stamp and its line.
    EXPECT_GE(lines, stamped - 1);
    EXPECT_LE(lines, stamped);
}

// A run started with hang-ups ignored (nohup, a shell's background job) is not ended by one.
TEST(SignalledRunTest, ASignalIgnoredAtTheStartStaysIgnored) {
    test::TempDir folder;
    test::TempDir outputDir;
    FillFolder(folder.Path());
    const fs::path output = outputDir / "out.txt";
    const int status = RunAndSignal(folder.Path(), output, SIGHUP, SIGHUP);
    ASSERT_TRUE(WIFEXITED(status)) << "the hang-up ended the run";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(CountLines(test::ReadFile(output), "Stamped "), Archives);
}

} // namespace
} // namespace korvane
