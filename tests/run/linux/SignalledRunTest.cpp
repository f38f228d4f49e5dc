// Signals to a run over many archives: whatever signals arrive, in whatever order, no archive's
// bytes change, every archive whose stamp was set is reported exactly once, and the run ends by
// the signal. A signal the run was started with ignored stays ignored.
#include "run/TmuxSession.h"
#include "support_lib/ArchiveFolder.h"
#include "support_lib/TestSupport.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace korvane {
namespace {

namespace fs = std::filesystem;
using test::ArchiveFolder;
using test::ExpectReportedOnce;
using test::WaitUntilStamped;

constexpr int Archives = 4000;
constexpr int Runs = 10; // each signalled at a moment of its own
enum class Output { File, Closed };

// Starts a wildcard redate in folder, with its output to a file or closed, and the signal
// ignored when ignored is not 0.
pid_t StartRun(const fs::path& folder, const fs::path& output, Output kind, int ignored) {
    const pid_t child = fork();
    if (child == 0) {
        if (kind == Output::Closed) {
            ::close(STDOUT_FILENO);
        } else {
            const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(out, STDOUT_FILENO);
            ::close(out);
        }
        if (ignored != 0) {
            std::signal(ignored, SIG_IGN);
        }
        if (::chdir(folder.c_str()) == 0) {
            ::execl(KORVANE_BINARY, KORVANE_BINARY, "*.ZIP", static_cast<char*>(nullptr));
        }
        ::_exit(127);
    }
    return child;
}

int Wait(pid_t child) {
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

struct Signals {
    const char* name;
    std::vector<int> sent; // back to back
    Output output;
};

// Each run is signalled once a randomly chosen archive is stamped; the run must end by one of
// the signals sent, having reported every stamp it set once, and changed no archive's bytes.
void ExpectEveryStampReportedOnce(const ArchiveFolder& folder, const Signals& signals) {
    SCOPED_TRACE(signals.name);
    test::TempDir outputDir;
    const fs::path output = outputDir / "out.txt";
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> moment(20, Archives - 200);
    for (int run = 0; run < Runs; ++run) {
        folder.ResetStamps();
        const pid_t child = StartRun(folder.Path(), output, signals.output, 0);
        WaitUntilStamped(folder.Path() / ArchiveFolder::Name(moment(random)));
        for (int signal : signals.sent) {
            ::kill(child, signal);
        }
        const int status = Wait(child);
        // A run may just have finished when the moment chosen was its last archive.
        if (WIFEXITED(status)) {
            EXPECT_EQ(WEXITSTATUS(status), 0) << "run " << run;
        } else {
            ASSERT_TRUE(WIFSIGNALED(status));
            EXPECT_NE(std::find(signals.sent.begin(), signals.sent.end(), WTERMSIG(status)),
                      signals.sent.end())
                << "run " << run << " ended by signal " << WTERMSIG(status);
        }
        EXPECT_EQ(folder.Changed(), std::vector<std::string>{}) << "run " << run;
        if (signals.output == Output::Closed) {
            continue;
        }
        SCOPED_TRACE("run " + std::to_string(run));
        const std::set<std::string> stamped = folder.Stamped();
        EXPECT_GT(stamped.size(), 20u);
        ExpectReportedOnce(stamped, test::ReadFile(output));
    }
}

class SignalledRunTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { folder_ = new ArchiveFolder(Archives); }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    static ArchiveFolder* folder_;
};

ArchiveFolder* SignalledRunTest::folder_ = nullptr;

// Started with standard output closed, the run still never writes its lines into an archive
// that it has open when the signal comes.
TEST_F(SignalledRunTest, WithOutputClosedNoArchiveChanges) {
    ExpectEveryStampReportedOnce(*folder_, {"termination", {SIGTERM}, Output::Closed});
    ExpectEveryStampReportedOnce(*folder_, {"two interrupts", {SIGINT, SIGINT}, Output::Closed});
}

TEST_F(SignalledRunTest, EveryStampSetIsReportedOnceWhateverSignalsCome) {
    const Signals cases[] = {
        {"interrupt", {SIGINT}, Output::File},
        {"two terminations", {SIGTERM, SIGTERM}, Output::File},
        {"interrupt, then termination", {SIGINT, SIGTERM}, Output::File},
        {"hang-up, then quit, then interrupt", {SIGHUP, SIGQUIT, SIGINT}, Output::File},
    };
    for (const Signals& signals : cases) {
        ExpectEveryStampReportedOnce(*folder_, signals);
    }
}

// timeout(1) sends its signal to the program and then once more to its whole process group.
TEST_F(SignalledRunTest, TimeoutsPairOfSignalsLosesNoLine) {
    test::TempDir outputDir;
    const fs::path output = outputDir / "out.txt";
    for (const char* limit : {"0.02", "0.04", "0.08"}) {
        SCOPED_TRACE(limit);
        folder_->ResetStamps();
        const test::ProgramResult result =
            test::RunShell(std::string("timeout -s TERM ") + limit + " \"$KORVANE\" '*.ZIP' >" +
                               test::ShellQuoted(output.string()),
                           folder_->Path());
        if (result.exitCode == 127) {
            GTEST_SKIP() << "timeout(1) is not on PATH";
        }
        ExpectReportedOnce(folder_->Stamped(), test::ReadFile(output));
        EXPECT_EQ(folder_->Changed(), std::vector<std::string>{});
    }
}

// A run started with hang-ups ignored (nohup, a shell's background job) is not ended by one.
TEST_F(SignalledRunTest, ASignalIgnoredAtTheStartStaysIgnored) {
    test::TempDir outputDir;
    const fs::path output = outputDir / "out.txt";
    folder_->ResetStamps();
    const pid_t child = StartRun(folder_->Path(), output, Output::File, SIGHUP);
    WaitUntilStamped(folder_->Path() / ArchiveFolder::Name(20));
    ::kill(child, SIGHUP);
    const int status = Wait(child);
    ASSERT_TRUE(WIFEXITED(status)) << "the hang-up ended the run";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(test::ReportedStamps(test::ReadFile(output)).size(),
              static_cast<std::size_t>(Archives));
}

} // namespace
} // namespace korvane
