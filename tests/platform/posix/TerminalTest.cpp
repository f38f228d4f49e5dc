/*
 * Checks what the 25 x 80 screen becomes on standard output: plain lines for a file, or lines with
 * escape sequences for a terminal. Most tests capture the output: StartRun picks the kind and
 * resets the shared state, console calls fill and scroll the cells, rows go out as they leave the
 * shown screen, and TerminalFinish writes what is left. The last two tests instead fork a child
 * that writes to a real pseudo-terminal or file, since they examine a death by signal and the
 * number of write calls.
 */
#include "platform/Terminal.h"

#include "console/Console.h"
#include "platform/Video.h"
#include "run/RunState.h"
#include "support_lib/TestSupport.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace korvane {
namespace {

// 14 characters and 66 blanks fill all 80 columns, so the tests can tell whether trailing blanks
// are kept or cut.
const std::string Banner = "KORVANE banner" + std::string(66, ' ');

void StartRun(bool asTerminal) {
    TerminalCaptureOutput(asTerminal);
    ResetDisplay();
    ResetConsole();
    ResetRunState();
}

// The screen of a run with an empty command line, its usage lines shortened.
void ShowUsageScreen() {
    HideCursor();
    ScrollUp(1, 1, 25, 80, 2, -1);
    PrintAt(Banner, 24, 1, 0x70);
    ScrollUp(1, 1, 25, 80, 1, -1);
    ScrollUp(1, 1, 25, 80, 1, -1);
    EmitLine("Use as: X", 2);
    EmitLine("U2", 1);
    EmitLine("U3", 2);
    EmitLine("U4", 1);
    EmitLine("U5", 1);
    ShowCursor();
    TerminalFinish();
}

TEST(TerminalTest, PlainLinesOfTheUsageScreen) {
    StartRun(false);
    ShowUsageScreen();
    // The scroll by two gives only one newline, because row 24 stands for the typed command line.
    // The banner loses its 66 blanks, the second single scroll gives the empty line below it, and
    // a count of 2 in EmitLine adds an empty line after the text.
    EXPECT_EQ(TerminalCapturedText(), "\nKORVANE banner\n\nUse as: X\n\nU2\nU3\n\nU4\nU5\n");
}

TEST(TerminalTest, TerminalLinesOfTheUsageScreen) {
    StartRun(true);
    ShowUsageScreen();
    // The reverse-video banner keeps its blanks, as they show their colour, and the attribute is
    // reset before the newline. Lines in the default attribute carry no sequences.
    EXPECT_EQ(TerminalCapturedText(), "\x1b[?25l\n\x1b[0;7m" + Banner +
                                          "\x1b[0m\n\nUse as: X\n\nU2\nU3\n\nU4\nU5\n\x1b[?25h");
}

struct GlyphCase {
    unsigned char byte;
    const char* utf8;
};

TEST(TerminalTest, ScreenBytesShowAsTheirGlyphs) {
    // Code page 437 bytes with their UTF-8 forms. The two blank glyphs, 0x00 and 0xFF, do not
    // stand last, where the cutting of trailing blanks could hide them.
    const GlyphCase cases[] = {
        {0x00, " "}, {0x01, "☺"}, {0x07, "•"},      {0x08, "◘"}, {0x09, "○"},
        {0x0A, "◙"}, {0x0D, "♪"}, {0x1B, "←"},      {0x7F, "⌂"}, {0x80, "Ç"},
        {0x9B, "¢"}, {0xB3, "│"}, {0xC9, "╔"},      {0xDB, "█"}, {0xE1, "ß"},
        {0xE3, "π"}, {0xFE, "■"}, {0xFF, "\u00A0"}, {'A', "A"},  {'~', "~"},
    };
    std::string bytes;
    std::string expected;
    for (const GlyphCase& c : cases) {
        bytes += static_cast<char>(c.byte);
        expected += c.utf8;
    }
    for (bool asTerminal : {false, true}) {
        StartRun(asTerminal);
        EmitLine(bytes, 1);
        EXPECT_EQ(TerminalCapturedText(), expected + "\n") << "as terminal: " << asTerminal;
    }
}

// No byte of a file name or argument can reach the terminal as a control character.
TEST(TerminalTest, NoCellEverSendsAControlCharacter) {
    for (bool asTerminal : {false, true}) {
        StartRun(asTerminal);
        // Four lines of 64 bytes cover all 256 values, and each fits in 80 columns, so exactly
        // four newlines are due.
        for (int block = 0; block < 4; ++block) {
            std::string bytes;
            for (int i = 0; i < 64; ++i) {
                bytes += static_cast<char>(block * 64 + i);
            }
            EmitLine(bytes, 1);
        }
        TerminalFinish();
        const std::string text = TerminalCapturedText();
        int lines = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const auto byte = static_cast<unsigned char>(text[i]);
            lines += byte == '\n';
            // Even ESC is refused for a terminal, since text in the default attribute needs no
            // sequences. Bytes from 0x80 up are parts of UTF-8 characters.
            ASSERT_TRUE(byte == '\n' || (byte >= 0x20 && byte != 0x7F)) << "byte " << i;
            // U+0080 to U+009F, the second set of controls, starts with C2h 80h-9Fh.
            if (byte == 0xC2 && i + 1 < text.size()) {
                const auto next = static_cast<unsigned char>(text[i + 1]);
                ASSERT_FALSE(next >= 0x80 && next <= 0x9F) << "byte " << i;
            }
        }
        EXPECT_EQ(lines, 4);
    }
}

struct FinishCase {
    const char* name;
    std::function<void()> screen;
    // What follows the newline that the opening scroll by two gives.
    std::string expected;
};

// A run's last rows, 24 and 25, are written at its end only when they hold something.
TEST(TerminalTest, RowsLeftOnTheScreenAreWrittenAtTheEnd) {
    const std::string head(80, 'H');
    // The 80 characters of head fill one row, so TAIL lands on the next and is still on the screen
    // at the end. For row 25 alone, the empty row 24 must go out first to keep the X in its place,
    // with four blanks before column 5.
    const FinishCase cases[] = {
        {"nothing left", [] { EmitLine("A", 1); }, "A\n"},
        {"tail of a long line", [&] { EmitLine(head + "TAIL", 1); }, head + "\nTAIL\n"},
        {"only row 25", [] { PrintAt("X", 25, 5, 0x07); }, "\n    X\n"},
        {"blank cells in another colour", [] { PrintAt("  ", 25, 1, 0x70); }, ""},
    };
    for (const FinishCase& c : cases) {
        StartRun(false);
        ScrollUp(1, 1, 25, 80, 2, -1);
        c.screen();
        TerminalFinish();
        EXPECT_EQ(TerminalCapturedText(), "\n" + c.expected) << c.name;
    }
}

TEST(TerminalTest, StartRowsStandForTheTerminalsOwnLines) {
    StartRun(false);
    TerminalFinish(); // the command line the user typed is not written again
    EXPECT_EQ(TerminalCapturedText(), "");

    StartRun(false);
    PrintAt("OURS", 24, 1, 0x07); // unless something of ours stands on it
    ScrollUp(1, 1, 25, 80, 1, -1);
    EmitLine("NEXT", 1); // on the terminal's empty line
    EmitLine("LAST", 1);
    EXPECT_EQ(TerminalCapturedText(), "OURS\nNEXT\nLAST\n");
}

TEST(TerminalTest, OnlyScrollsOfTheWholeScreenShownFinishRows) {
    StartRun(false);
    PrintAt("STAYS", 23, 1, 0x07);
    // Rows 5 to 24 and columns 10 to 20 move beside STAYS, but no full row leaves the screen.
    ScrollUp(5, 10, 24, 20, 1, -1); // an inner window
    ScrollUp(1, 1, 25, 80, 2, 1);   // a page that is not shown
    EXPECT_EQ(TerminalCapturedText(), "");
}

struct ColourCase {
    const char* text;
    std::uint8_t attribute;
    const char* expected;
};

TEST(TerminalTest, AttributesShowAsTheNearestTerminalColours) {
    // The high digit is the background and the low one the foreground, with red and blue swapped
    // between PC and terminal numbering. For 0x1E, foreground 14 is bright 6, which is terminal
    // colour 3 and gives 93; background 1 is terminal colour 4 and gives 44.
    const ColourCase cases[] = {
        {"AB", 0x07, "AB\n"},
        {"AB", 0x70, "\x1b[0;7mAB\x1b[0m\n"},
        {"AB", 0x1E, "\x1b[0;93;44mAB\x1b[0m\n"},     // yellow on blue
        {"AB", 0x04, "\x1b[0;31;40mAB\x1b[0m\n"},     // red on black
        {"AB", 0x4F, "\x1b[0;97;41mAB\x1b[0m\n"},     // white on red
        {"AB", 0xC2, "\x1b[0;32;101mAB\x1b[0m\n"},    // green on bright red
        {"AB  ", 0x20, "\x1b[0;30;42mAB  \x1b[0m\n"}, // blanks that show their colour
        {"AB  ", 0x07, "AB\n"},
    };
    for (const ColourCase& c : cases) {
        StartRun(true);
        PrintAt(c.text, 24, 1, c.attribute);
        ScrollUp(1, 1, 25, 80, 1, -1);
        EXPECT_EQ(TerminalCapturedText(), c.expected) << "attribute " << int{c.attribute};
    }
    // When the colour ends in mid-row, the reset comes before the Y and is not repeated at the end
    // of the row.
    StartRun(true);
    PrintAt("X", 24, 1, 0x70);
    PrintAt("Y", 24, 2, 0x07);
    ScrollUp(1, 1, 25, 80, 1, -1);
    EXPECT_EQ(TerminalCapturedText(), "\x1b[0;7mX\x1b[0mY\n");
}

TEST(TerminalTest, BellAndCursorReachOnlyATerminal) {
    StartRun(true);
    HideCursor();
    Beep();
    HideCursor(); // already hidden
    ShowCursor();
    HideCursor();
    TerminalFinish(); // a cursor still hidden is shown again
    EXPECT_EQ(TerminalCapturedText(), "\x1b[?25l\a\x1b[?25h\x1b[?25l\x1b[?25h");

    StartRun(false);
    HideCursor();
    Beep();
    ShowCursor();
    TerminalFinish();
    EXPECT_EQ(TerminalCapturedText(), "");
}

// Runs work in a child whose standard output is fd, and gives its wait status.
int RunInChild(int fd, const std::function<int()>& work) {
    const pid_t child = fork();
    if (child == 0) {
        // The redirect comes before TerminalStart so that the run's output goes to fd from its
        // first byte.
        dup2(fd, STDOUT_FILENO);
        ResetDisplay();
        ResetConsole();
        ResetRunState();
        TerminalStart();
        // _exit skips the exit handlers and stdio buffers inherited from the test process, which
        // would otherwise run or be written twice. Only the low eight bits of the result reach the
        // parent.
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
    // Ends on an error as well as at end of file: on Linux a pseudo-terminal master reports an
    // error once its slave side is closed and its data is read.
    while ((n = read(fd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

TEST(TerminalTest, InterruptedRunShowsTheCursorAgain) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
        ASSERT_GE(slave, 0);
        // The parent reads only after the child has ended, so the output must be small enough to
        // wait in the terminal's buffer.
        const int status = RunInChild(slave, [signal] {
            HideCursor();
            EmitLine("working", 1);
            std::raise(signal);
            // Reached only if the signal did not end the child, which the WIFSIGNALED check then
            // reports.
            return 0;
        });
        // Must come before ReadAll, which would block for ever while a slave descriptor stays
        // open.
        close(slave);
        const std::string text = ReadAll(master);
        close(master);
        ASSERT_TRUE(WIFSIGNALED(status)) << "signal " << signal;
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_NE(text.find("\x1b[?25lworking"), std::string::npos) << text;
        // The two sequences are 4 and 6 bytes long.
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
        ScrollUp(1, 1, 25, 80, 2, -1);
        // Taken after the opening scroll, so that only the lines and the finish are counted.
        const long before = WriteCalls();
        for (int i = 0; i < lines; ++i) {
            EmitLine("Stamped C:\\ZIPS\\A" + std::to_string(i) + ".ZIP", 1);
            Beep();
        }
        ShowCursor();
        TerminalFinish();
        const long calls = WriteCalls() - before;
        // An exit status holds eight bits: 255 means no count, and larger counts stop at 254 so
        // that, say, 5120 cannot wrap to 0 and pass.
        return before < 0 ? 255 : static_cast<int>(std::min(calls, 254L));
    });
    close(fd);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 255) {
        GTEST_SKIP() << "the host does not count write calls";
    }
    // The lines come to about 129,000 bytes, so ten writes must average nearly 13,000 bytes each.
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
