/*
 * Puts the program through each of its endings twice: on a tmux pane of 80 by 25 cells, and with
 * its output captured as text. Endings builds one table of arguments and expected lines from the
 * directory's DOS path, and both tests check against it. The pane test pads those lines to the
 * screen's height and also looks at reverse video and the cursor; the other joins them with
 * newlines and compares the whole output.
 */
#include "run/TmuxSession.h"
#include "support_lib/RunHarness.h"
#include "support_lib/TestSupport.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

using namespace test;

const std::string Banner = "Korvane 1.0  ■  Redate ZIP files  ■  Freely shared, no warranty.";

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
    // The blank line puts the banner at index 1, the row the pane test expects in reverse.
    std::vector<std::string> head = {"", Banner};
    return {
        {{}, Concat(head, UsageLines)},
        {{"README.TXT"}, Concat(Concat(head, {"No action requested or indicated"}), UsageLines)},
        {{"/X"}, Concat(head, {"Could not find " + dir.DosPath() + "\\.ZIP"})}};
}

std::string Label(const std::vector<std::string>& arguments) {
    return arguments.empty() ? "(no arguments)" : arguments[0];
}

TEST(TerminalRun, EndingsShowBannerInReverseLinesExactlyAndCursorBack) {
    ShortTempDir dir;
    TmuxSession tmux;
    for (const Ending& e : Endings(dir)) {
        SCOPED_TRACE(Label(e.arguments));
        // A run that never reports its exit code gives -1; stopping here keeps a half-drawn screen
        // from being compared.
        ASSERT_EQ(tmux.RunKorvane(e.arguments, dir.Path()), 0);
        EXPECT_EQ(tmux.LastErrorOutput(), "");
        std::vector<TerminalLine> screen = tmux.Screen();
        ASSERT_EQ(screen.size(), 25u);
        std::vector<std::string> lines = tmux.PlainLines();
        std::vector<std::string> expected = e.lines;
        // The padding makes the comparison cover the rows below the last line too, which must be
        // blank.
        expected.resize(25, "");
        EXPECT_EQ(lines, expected);
        EXPECT_TRUE(AllReverse(screen[1]));
        // The banner fills 64 cells, so the 16 blank ones after it must be in reverse as well.
        EXPECT_EQ(screen[1].size(), 80u);
        for (std::size_t row = 0; row < screen.size(); ++row) {
            EXPECT_EQ(AnyReverse(screen[row]), row == 1) << "row " << row;
        }
        EXPECT_TRUE(tmux.CursorVisible());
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
