// Terminal safety of the built program: however a run ends, signals included, the terminal is
// left with its cursor shown and its colours plain; and no control byte from a file name or the
// command line reaches the terminal as such.
#include "run/TmuxSession.h"
#include "support_lib/TestSupport.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace korvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::TempDir;
using test::TmuxRunOptions;
using test::TmuxSession;
using test::WaitFor;

// The state letter of a process in /proc ("T" when stopped), or "" once it is gone.
std::string ProcessState(pid_t pid) {
    const std::string stat = test::ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t name = stat.rfind(") ");
    return name == std::string::npos ? "" : stat.substr(name + 2, 1);
}

// The terminal's own sequences: colours and the cursor's visibility.
const std::regex OwnSequence("\x1b\\[[0-9;]*m|\x1b\\[\\?25[hl]");

// True when the colours are plain after the last colour sequence of the stream.
bool EndsInPlainColours(const std::string& bytes) {
    const std::regex colour("\x1b\\[[0-9;]*m");
    std::string last = "\x1b[0m";
    for (std::sregex_iterator it(bytes.begin(), bytes.end(), colour), end; it != end; ++it) {
        last = it->str();
    }
    return last == "\x1b[0m" || last == "\x1b[m";
}

// A folder that takes the program a while: many files named like archives, none an archive.
const fs::path& SlowFolder() {
    static TempDir folder;
    static bool made = false;
    if (!made) {
        for (int i = 0; i < 20000; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "F%07d.ZIP", i);
            std::ofstream(folder / name) << "not an archive";
        }
        made = true;
    }
    return folder.Path();
}

struct Ending {
    const char* name;
    int signal; // 0: the run ends by itself
    std::vector<std::string> arguments;
};

// Checks the terminal a run left: cursor shown, colours plain, the ending as expected.
void ExpectRestored(const TmuxSession& run, std::optional<int> status,
                    const std::vector<int>& expected) {
    ASSERT_TRUE(status.has_value()) << "the run did not end";
    EXPECT_TRUE(run.CursorVisible());
    const std::string bytes = run.Bytes();
    const std::size_t hidden = bytes.rfind("\x1b[?25l");
    ASSERT_NE(hidden, std::string::npos) << "the cursor was never hidden";
    EXPECT_NE(bytes.find("\x1b[?25h", hidden), std::string::npos)
        << "the cursor was not shown again";
    EXPECT_TRUE(EndsInPlainColours(bytes));
    EXPECT_NE(std::find(expected.begin(), expected.end(), *status), expected.end())
        << "status " << *status;
}

// Runs the program in tmux to the given ending and checks the terminal it leaves.
void ExpectRestoredAfter(const Ending& ending) {
    SCOPED_TRACE(ending.name);
    TmuxSession run;
    run.Start(ending.arguments, SlowFolder());
    if (ending.signal != 0) {
        // Only a run that is still going can be caught; one that ends by itself may be gone
        // before its process is looked up.
        const pid_t pid = run.Pid();
        ASSERT_GT(pid, 0) << "the program did not start";
        // Caught mid-run: stopped as soon as it hid the cursor, then signalled.
        ASSERT_TRUE(WaitFor([&] { return !run.CursorVisible(); }, 10s));
        ::kill(pid, SIGSTOP);
        const auto settled = [&] {
            const std::string state = ProcessState(pid);
            return state == "T" || state == "Z" || state.empty();
        };
        ASSERT_TRUE(WaitFor(settled, 5s));
        ASSERT_EQ(ProcessState(pid), "T") << "the run ended before it could be signalled";
        ::kill(pid, ending.signal);
        ::kill(pid, SIGCONT);
    }
    ExpectRestored(run, run.Ended(), {ending.signal == 0 ? 0 : 128 + ending.signal});
}

// The cursor is hidden while a run works; on every ending it is shown again and the colours are
// plain, and a signal still ends the run, by that signal.
TEST(TerminalSafetyTest, EveryEndingRestoresTheCursorAndColours) {
    KORVANE_SKIP_WITHOUT_TMUX();
    const std::vector<Ending> endings = {
        {"usage screen", 0, {}},
        {"no action", 0, {"A.TXT"}},
        {"wildcard redate", 0, {"F000000?.ZIP"}},
        {"interrupt", SIGINT, {"*.ZIP"}},
        {"termination", SIGTERM, {"*.ZIP"}},
        {"hang-up", SIGHUP, {"*.ZIP"}},
        {"quit, as the terminal's quit key sends it", SIGQUIT, {"*.ZIP"}},
    };
    for (const Ending& ending : endings) {
        ExpectRestoredAfter(ending);
    }
}

struct SignalPair {
    const char* name;
    int first;
    int second;
};

// Two signals back to back, as timeout(1) sends them or an impatient user does, at a moment of
// the run chosen at random: the terminal is still restored, and the run ends by one of them.
TEST(TerminalSafetyTest, TwoSignalsAtOnceStillRestoreTheCursorAndColours) {
    KORVANE_SKIP_WITHOUT_TMUX();
    const SignalPair pairs[] = {
        {"two terminations", SIGTERM, SIGTERM},
        {"interrupt, then termination", SIGINT, SIGTERM},
        {"hang-up, then interrupt", SIGHUP, SIGINT},
    };
    std::mt19937 random(std::random_device{}());
    for (const SignalPair& pair : pairs) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            SCOPED_TRACE(pair.name);
            TmuxSession run;
            run.Start({"*.ZIP"}, SlowFolder());
            const pid_t pid = run.Pid();
            ASSERT_GT(pid, 0) << "the program did not start";
            ASSERT_TRUE(WaitFor([&] { return !run.CursorVisible(); }, 10s));
            std::this_thread::sleep_for(std::chrono::milliseconds(random() % 100));
            ::kill(pid, pair.first);
            ::kill(pid, pair.second);
            ExpectRestored(run, run.Ended(), {128 + pair.first, 128 + pair.second});
        }
    }
}

// A run stopped from the terminal (the suspend key) gives the shell its cursor back while it is
// stopped, and still ends with the terminal restored once it goes on.
TEST(TerminalSafetyTest, ASuspendedRunShowsTheCursorWhileStopped) {
    KORVANE_SKIP_WITHOUT_TMUX();
    TmuxSession run;
    TmuxRunOptions options;
    options.jobControl = true;
    run.Start({"*.ZIP"}, SlowFolder(), options);
    const pid_t pid = run.Pid();
    ASSERT_GT(pid, 0) << "the program did not start";
    ASSERT_TRUE(WaitFor([&] { return !run.CursorVisible(); }, 10s));
    ::kill(pid, SIGTSTP);
    const std::optional<int> stopped = run.Ended();
    ASSERT_TRUE(stopped.has_value());
    ASSERT_EQ(*stopped, 128 + SIGTSTP) << "the run was not stopped";
    EXPECT_TRUE(run.CursorVisible()) << "the cursor stayed hidden while the run was stopped";
    ::kill(pid, SIGCONT);
    // Going on, the run hides the cursor again and ends with the terminal restored.
    const auto finished = [&] {
        const std::string state = ProcessState(pid);
        return state.empty() || state == "Z";
    };
    ASSERT_TRUE(WaitFor(finished, 20s)) << "the continued run did not end";
    const std::string bytes = run.Bytes();
    EXPECT_TRUE(run.CursorVisible());
    EXPECT_NE(bytes.rfind("\x1b[?25l"), bytes.find("\x1b[?25l"))
        << "the cursor was not hidden again";
    EXPECT_TRUE(EndsInPlainColours(bytes));
}

// Names that would drive a terminal if their bytes reached it: clear the screen, set the
// window title, move back over the line, and the one-byte control sequence introducer.
const std::vector<std::string> HostileNames = {
    "\x1b[2J\x1b[Hwipe.zip",
    "\x1b]0;owned\x07.zip",
    "a\x01\x08\rb\x7f.zip",
    "\x9b"
    "31mred.zip",
};

// The same names with every control byte made harmless, for the program's own bells.
std::string Tamed(std::string text) {
    for (char& c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || byte == 0x9B) {
            c = 'X';
        }
    }
    return text;
}

// The code points of UTF-8 text; nullopt when it is not UTF-8.
std::optional<std::vector<char32_t>> Decode(const std::string& text) {
    std::vector<char32_t> points;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int length = lead < 0x80       ? 1
                           : lead >> 5 == 6  ? 2
                           : lead >> 4 == 14 ? 3
                           : lead >> 3 == 30 ? 4
                                             : 0;
        if (length == 0 || i + length > text.size()) {
            return std::nullopt;
        }
        char32_t point = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if (next >> 6 != 2) {
                return std::nullopt;
            }
            point = point << 6 | (next & 0x3F);
        }
        points.push_back(point);
        i += static_cast<std::size_t>(length);
    }
    return points;
}

// Output that is text and line ends only: no C0 or C1 control, no DEL, valid UTF-8. allowed
// names the control characters the output may hold besides the line feed.
void ExpectNoControls(const std::string& output, const std::string& allowed = "") {
    const auto points = Decode(output);
    ASSERT_TRUE(points.has_value()) << "the output is not UTF-8";
    for (char32_t point : *points) {
        const bool control = point < 0x20 || (point >= 0x7F && point <= 0x9F);
        if (control && point != '\n' &&
            allowed.find(static_cast<char>(point)) == std::string::npos) {
            ADD_FAILURE() << "control character " << static_cast<unsigned>(point)
                          << " in the output";
            return;
        }
    }
}

struct HostileRun {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> tamedArguments;
};

std::vector<HostileRun> HostileRuns() {
    std::vector<HostileRun> runs = {{"wildcard redate", {"*.ZIP"}, {"*.ZIP"}}};
    for (const std::string& name : HostileNames) {
        runs.push_back({"named by its host name", {name}, {Tamed(name)}});
    }
    const std::string missing = "\x1b[2Jmissing\x07.zip";
    runs.push_back({"missing, and tested", {missing, "/T"}, {Tamed(missing), "/T"}});
    runs.push_back({"options", {"A.ZIP", "/\x1b[2J"}, {"A.ZIP", "/X[2J"}});
    return runs;
}

class HostileNamesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const std::string& name : HostileNames) {
            test::WriteFile(hostile_ / name, "not an archive");
            test::WriteFile(tamed_ / Tamed(name), "not an archive");
        }
    }
    TempDir hostile_;
    TempDir tamed_;
};

// Written to a file or a pipe, the output is plain text lines.
TEST_F(HostileNamesTest, PlainOutputHoldsNoControlByte) {
    for (const HostileRun& run : HostileRuns()) {
        SCOPED_TRACE(run.name);
        const test::ProgramResult result = test::RunKorvane(run.arguments, hostile_.Path());
        EXPECT_NE(result.out, "");
        ExpectNoControls(result.out);
        EXPECT_EQ(result.err, "");
    }
}

// On a terminal, the only control bytes are the program's own: its colour and cursor
// sequences, line ends and bells, and as many bells as the same run with tamed names gives.
// The hostile bytes show as the screen's glyphs.
TEST_F(HostileNamesTest, TerminalGetsOnlyItsOwnSequences) {
    KORVANE_SKIP_WITHOUT_TMUX();
    for (const HostileRun& run : HostileRuns()) {
        SCOPED_TRACE(run.name);
        TmuxSession tmux;
        ASSERT_NE(tmux.RunKorvane(run.arguments, hostile_.Path()), -1);
        const std::string bytes = tmux.Bytes();
        if (run.arguments[0].find("\x1b[2J") != std::string::npos) {
            std::string screen;
            for (const std::string& line : tmux.PlainLines()) {
                screen += line + "\n";
            }
            EXPECT_NE(screen.find("\u2190[2J"), std::string::npos) << screen;
        }
        ASSERT_NE(tmux.RunKorvane(run.tamedArguments, tamed_.Path()), -1);
        const std::string tamedBytes = tmux.Bytes();
        const std::string text = std::regex_replace(bytes, OwnSequence, "");
        ExpectNoControls(text, "\r\a");
        EXPECT_EQ(std::count(text.begin(), text.end(), '\a'),
                  std::count(tamedBytes.begin(), tamedBytes.end(), '\a'));
    }
}

} // namespace
} // namespace korvane
