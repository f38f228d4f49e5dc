// The terminal on this host: the standard handles at start-up, the output taken then, what the
// environment says about the terminal, and a run ended by a signal or written to a file.
#include "host/HostConsole.h"

#include "console/Console.h"
#include "host/Process.h"
#include "host/Terminal.h"
#include "run/ProgramReset.h"
#include "support_lib/TestSupport.h"
#include "support_lib/linux/InChild.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace korvane {
namespace {

// A new pseudo-terminal: gives its user's side, and its controller's side in master.
int OpenTerminal(int& master) {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        return -1;
    }
    return open(ptsname(master), O_RDWR | O_NOCTTY);
}

using test::ExitStatusInChild;

bool IsNullDevice(int fd) {
    struct stat info {};
    struct stat null {};
    return fstat(fd, &info) == 0 && stat("/dev/null", &null) == 0 && S_ISCHR(info.st_mode) &&
           info.st_rdev == null.st_rdev;
}

// Whatever standard handles the process was started without are on the null device once the
// console has started, so the first file opened gets a number of its own.
TEST(HostConsoleTest, MissingStandardHandlesAreOpenedOnTheNullDevice) {
    const std::vector<std::vector<int>> closedSets = {{0}, {1}, {2}, {1, 2}, {0, 1, 2}};
    test::TempDir dir;
    const std::string file = (dir / "A.ZIP").string();
    test::WriteFile(file, "PK");
    for (const std::vector<int>& closed : closedSets) {
        const int result = ExitStatusInChild([&] {
            for (int fd : closed) {
                close(fd);
            }
            HostConsoleStart();
            for (int fd : closed) {
                if (!IsNullDevice(fd)) {
                    return 10 + fd;
                }
            }
            return open(file.c_str(), O_RDONLY) > STDERR_FILENO ? 0 : 1;
        });
        EXPECT_EQ(result, 0) << "first closed handle " << closed[0];
    }
}

// The output is the one standard output was at start-up: a file that later takes number 1 gets
// nothing, and a process started without standard output writes nowhere.
TEST(HostConsoleTest, WritesGoOnlyToTheOutputTakenAtStartUp) {
    test::TempDir dir;
    const std::string later = (dir / "LATER.ZIP").string();
    const std::string given = (dir / "given.txt").string();
    for (bool startedWithOutput : {true, false}) {
        SCOPED_TRACE(startedWithOutput ? "with output" : "without output");
        test::WriteFile(later, "PK");
        test::WriteFile(given, "");
        const int result = ExitStatusInChild([&] {
            close(STDOUT_FILENO);
            if (startedWithOutput) {
                open(given.c_str(), O_WRONLY); // takes number 1
            }
            HostConsoleStart();
            const int archive = open(later.c_str(), O_WRONLY);
            dup2(archive, STDOUT_FILENO);
            return HostConsoleWrite("Stamped", 7) == startedWithOutput ? 0 : 1;
        });
        EXPECT_EQ(result, 0);
        EXPECT_EQ(test::ReadFile(later), "PK");
        EXPECT_EQ(test::ReadFile(given), startedWithOutput ? "Stamped" : "");
    }
}

enum class Output { Terminal, Pipe, File };

struct KindCase {
    const char* name;
    Output output;
    std::vector<std::string> environment; // NAME=value sets, NAME alone unsets
    HostOutputKind expected;
};

// How the terminal conventions of the environment are read: TERM (unset, empty or "dumb": no
// control sequences), NO_COLOR (set and not empty: no colours), the locale's character set
// (UTF-8 or not; a locale that is named but not installed by its name). Files and pipes always
// get UTF-8 and no sequences.
TEST(HostConsoleTest, TheEnvironmentSaysWhatTheTerminalTakes) {
    const std::vector<std::string> utf8Terminal = {"TERM=xterm", "NO_COLOR", "LC_ALL=C.UTF-8"};
    const auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> settings = utf8Terminal;
        settings.insert(settings.end(), more.begin(), more.end());
        return settings;
    };
    const KindCase cases[] = {
        {"UTF-8 terminal", Output::Terminal, with({}), {true, true, true, true}},
        {"dumb terminal", Output::Terminal, with({"TERM=dumb"}), {true, false, true, true}},
        {"no TERM", Output::Terminal, with({"TERM"}), {true, false, true, true}},
        {"empty TERM", Output::Terminal, with({"TERM="}), {true, false, true, true}},
        {"NO_COLOR", Output::Terminal, with({"NO_COLOR=1"}), {true, true, false, true}},
        {"empty NO_COLOR", Output::Terminal, with({"NO_COLOR="}), {true, true, true, true}},
        {"C locale", Output::Terminal, with({"LC_ALL=C"}), {true, true, true, false}},
        {"LANG=C",
         Output::Terminal,
         with({"LC_ALL", "LC_CTYPE", "LANG=C"}),
         {true, true, true, false}},
        {"no locale at all",
         Output::Terminal,
         with({"LC_ALL", "LC_CTYPE", "LANG"}),
         {true, true, true, false}},
        {"UTF-8 locale not installed",
         Output::Terminal,
         with({"LC_ALL=xx_YY.UTF-8"}),
         {true, true, true, true}},
        {"other locale not installed",
         Output::Terminal,
         with({"LC_ALL=xx_YY.ISO-8859-1"}),
         {true, true, true, false}},
        {"pipe under C", Output::Pipe, with({"LC_ALL=C"}), {false, false, true, true}},
        {"file under C",
         Output::File,
         with({"LC_ALL=C", "TERM=xterm"}),
         {false, false, true, true}},
        {"file with NO_COLOR", Output::File, with({"NO_COLOR=1"}), {false, false, false, true}},
    };
    test::TempDir dir;
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.name);
        int master = -1;
        int pipeEnds[2] = {-1, -1};
        int output = -1;
        if (c.output == Output::Terminal) {
            output = OpenTerminal(master);
        } else if (c.output == Output::Pipe) {
            ASSERT_EQ(pipe(pipeEnds), 0);
            output = pipeEnds[1];
        } else {
            output = open((dir / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        }
        ASSERT_GE(output, 0);
        const int bits = ExitStatusInChild([&] {
            dup2(output, STDOUT_FILENO);
            for (const std::string& setting : c.environment) {
                const std::size_t equals = setting.find('=');
                if (equals == std::string::npos) {
                    unsetenv(setting.c_str());
                } else {
                    setenv(setting.substr(0, equals).c_str(), setting.c_str() + equals + 1, 1);
                }
            }
            const HostOutputKind kind = HostConsoleStart();
            return kind.terminal | kind.sequences << 1 | kind.colours << 2 | kind.utf8 << 3;
        });
        const HostOutputKind& e = c.expected;
        EXPECT_EQ(bits, e.terminal | e.sequences << 1 | e.colours << 2 | e.utf8 << 3);
        for (int fd : {master, pipeEnds[0], output}) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }
}

// Runs work in a child whose standard output is fd, in the environment of a UTF-8 terminal that
// takes control sequences, and gives its wait status.
int RunInChild(int fd, const std::function<int()>& work) {
    const pid_t child = fork();
    if (child == 0) {
        dup2(fd, STDOUT_FILENO);
        setenv("TERM", "xterm", 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        unsetenv("NO_COLOR");
        ResetProgram();
        TerminalStart();
        _exit(work());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

std::string ReadAll(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

TEST(TerminalTest, InterruptedRunShowsTheCursorAgain) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        int master = -1;
        const int slave = OpenTerminal(master);
        ASSERT_GE(slave, 0);
        const int status = RunInChild(slave, [signal] {
            HideCursor();
            EmitLine("working", 1, 0x07);
            std::raise(signal);
            return 0;
        });
        close(slave);
        const std::string text = ReadAll(master);
        close(master);
        ASSERT_TRUE(WIFSIGNALED(status)) << "signal " << signal;
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_NE(text.find("\x1b[?25lworking"), std::string::npos) << text;
        EXPECT_EQ(text.substr(text.size() - 10), "\x1b[0m\x1b[?25h") << text;
    }
}

// The write calls a process has made, or -1 where the host does not count them.
long WriteCalls() {
    std::ifstream io("/proc/self/io");
    std::string key;
    long value = 0;
    while (io >> key >> value) {
        if (key == "syscw:") {
            return value;
        }
    }
    return -1;
}

TEST(TerminalTest, FileGetsPlainLinesInLargeWrites) {
    test::TempDir dir;
    const std::string path = (dir / "out.txt").string();
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    const int lines = 5000;
    const int status = RunInChild(fd, [] {
        HideCursor();
        EmitLine("", 2, 0x07);
        const long before = WriteCalls();
        for (int i = 0; i < lines; ++i) {
            EmitLine("Stamped C:\\ZIPS\\A" + std::to_string(i) + ".ZIP", 1, 0x07);
            Beep();
        }
        ShowCursor();
        TerminalFinish();
        const long calls = WriteCalls() - before;
        return before < 0 ? 255 : static_cast<int>(std::min(calls, 254L));
    });
    close(fd);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 255) {
        GTEST_SKIP() << "the host does not count write calls";
    }
    EXPECT_LE(WEXITSTATUS(status), 10);
    const std::string text = test::ReadFile(path);
    std::string expected = "\n";
    for (int i = 0; i < lines; ++i) {
        expected += "Stamped C:\\ZIPS\\A" + std::to_string(i) + ".ZIP\n";
    }
    EXPECT_EQ(text, expected);
}

} // namespace
} // namespace korvane
