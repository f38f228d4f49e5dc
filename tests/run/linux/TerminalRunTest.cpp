#include "run/TmuxSession.h"
#include "support_lib/RunHarness.h"
#include "support_lib/TestSupport.h"

#include <gtest/gtest.h>
#include <regex>

namespace korvane {
namespace {

using namespace test;

const std::string Banner = BannerWithMark("■");
const std::string AsciiBanner = BannerWithMark("#");

// The usage screen below the blank row that follows the banner.
const std::vector<std::string> UsageLines = Concat({""}, UsageRows());

std::string AsOutput(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

struct Ending {
    std::vector<std::string> arguments;
    std::vector<std::string> lines; // as the user sees them, from the top
};

// The three ways a run ends, in a directory whose DOS path is known.
std::vector<Ending> Endings(const ShortTempDir& dir) {
    std::vector<std::string> head = {"", Banner};
    return {
        {{}, Concat(head, UsageLines)},
        {{"--help"}, Concat(head, UsageLines)},
        {{"README.TXT"}, Concat(Concat(head, {"No action requested or indicated"}), UsageLines)},
        {{"/X"}, Concat(head, {"Could not find " + dir.DosPath() + "\\.ZIP"})}};
}

std::string Label(const std::vector<std::string>& arguments) {
    return arguments.empty() ? "(no arguments)" : arguments[0];
}

TEST(TerminalRun, EndingsShowBannerInReverseLinesExactlyAndCursorBack) {
    KORVANE_SKIP_WITHOUT_TMUX();
    ShortTempDir dir;
    TmuxSession tmux;
    for (const Ending& e : Endings(dir)) {
        SCOPED_TRACE(Label(e.arguments));
        ASSERT_EQ(tmux.RunKorvane(e.arguments, dir.Path()), 0);
        EXPECT_EQ(tmux.LastErrorOutput(), "");
        std::vector<TerminalLine> screen = tmux.Screen();
        ASSERT_EQ(screen.size(), 25u);
        std::vector<std::string> lines = tmux.PlainLines();
        std::vector<std::string> expected = e.lines;
        expected.resize(25, "");
        EXPECT_EQ(lines, expected);
        EXPECT_TRUE(AllReverse(screen[1]));
        EXPECT_EQ(screen[1].size(), 80u);
        for (std::size_t row = 0; row < screen.size(); ++row) {
            EXPECT_EQ(AnyReverse(screen[row]), row == 1) << "row " << row;
        }
        EXPECT_TRUE(tmux.CursorVisible());
    }
}

// Asked for, the version is one line at the top, plain, and the terminal is given back.
TEST(TerminalRun, TheVersionIsOnePlainLine) {
    KORVANE_SKIP_WITHOUT_TMUX();
    ShortTempDir dir;
    TmuxSession tmux;
    ASSERT_EQ(tmux.RunKorvane({"--version"}, dir.Path()), 0);
    std::vector<std::string> expected = {"Korvane " KORVANE_VERSION};
    expected.resize(25, "");
    EXPECT_EQ(tmux.PlainLines(), expected);
    for (const TerminalLine& line : tmux.Screen()) {
        EXPECT_FALSE(AnyReverse(line));
    }
    EXPECT_TRUE(tmux.CursorVisible());
}

struct Convention {
    const char* name;
    std::vector<std::string> environment;
    bool sequences;
    bool utf8;
};

// The terminal's own conventions: TERM=dumb (or empty) takes no control sequence at all, though
// the bell still sounds; NO_COLOR leaves reverse video only; a locale whose character set is not
// UTF-8 gets ASCII, the screen's glyphs as their nearest ASCII characters.
TEST(TerminalRun, TheEnvironmentsTerminalConventionsAreKept) {
    KORVANE_SKIP_WITHOUT_TMUX();
    const Convention conventions[] = {
        {"TERM=dumb", {"TERM=dumb"}, false, true},
        {"TERM empty", {"TERM="}, false, true},
        {"NO_COLOR", {"NO_COLOR=1"}, true, true},
        {"C locale", {"LC_ALL=C"}, true, false},
        {"dumb and C", {"TERM=dumb", "LC_ALL=C"}, false, false},
    };
    ShortTempDir dir;
    TmuxSession tmux;
    for (const Convention& c : conventions) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(tmux.RunKorvane({}, dir.Path(), {c.environment}), 0);
        const std::string bytes = tmux.Bytes();
        EXPECT_NE(bytes.find('\a'), std::string::npos) << "no bell";
        EXPECT_EQ(bytes.find('\x1b') != std::string::npos, c.sequences);
        for (char byte : bytes) {
            ASSERT_TRUE(c.utf8 || static_cast<unsigned char>(byte) < 0x80) << "not ASCII";
        }
        const std::regex sequence("\x1b\\[[0-9;?]*[a-zA-Z]");
        for (std::sregex_iterator it(bytes.begin(), bytes.end(), sequence), end; it != end; ++it) {
            const std::string own = it->str();
            EXPECT_TRUE(own == "\x1b[0m" || own == "\x1b[0;7m" || own == "\x1b[?25l" ||
                        own == "\x1b[?25h")
                << "unexpected sequence " << own.substr(1);
        }
        std::vector<std::string> expected = Concat({"", c.utf8 ? Banner : AsciiBanner}, UsageLines);
        expected.resize(25, "");
        EXPECT_EQ(tmux.PlainLines(), expected);
        EXPECT_EQ(AllReverse(tmux.Screen()[1]), c.sequences);
        EXPECT_TRUE(tmux.CursorVisible());
    }
}

// Files and pipes get UTF-8 whatever the locale, so the output is the same on every machine.
TEST(TerminalRun, FilesAndPipesGetUtf8WhateverTheLocale) {
    ShortTempDir dir;
    TempDir outputDir;
    const std::string file = (outputDir / "out.txt").string();
    for (const char* locale : {"C", "C.UTF-8", "POSIX"}) {
        SCOPED_TRACE(locale);
        const std::string settings = std::string("LC_ALL=") + locale + " LANG=" + locale;
        const ProgramResult piped = RunShell(settings + " \"$KORVANE\"", dir.Path());
        EXPECT_EQ(piped.out, AsOutput(Concat({"", Banner}, UsageLines)));
        RunShell(settings + " \"$KORVANE\" >" + ShellQuoted(file), dir.Path());
        EXPECT_EQ(ReadFile(file), piped.out);
    }
}

TEST(TerminalRun, EndingsToAFileArePlainLines) {
    ShortTempDir dir;
    for (const Ending& e : Endings(dir)) {
        SCOPED_TRACE(Label(e.arguments));
        ProgramResult result = RunKorvane(e.arguments, dir.Path());
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.out, AsOutput(e.lines));
        EXPECT_EQ(result.err, "");
    }
}

} // namespace
} // namespace korvane
