#include "host/Terminal.h"

#include "console/Console.h"
#include "host/Cp437.h"
#include "host/HostConsole.h"
#include "host/Process.h"
#include "run/ProgramReset.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace korvane {
namespace {

const std::string Banner = "KORVANE banner" + std::string(66, ' ');

void StartRun(const HostOutputKind& kind) {
    ResetProgram();
    TerminalCaptureOutput(kind);
    CaptureTermination(true);
}

void StartRun(bool asTerminal) {
    StartRun(HostOutputKind{asTerminal, asTerminal, true, true});
}

// Terminals of every kind, and a file.
constexpr HostOutputKind ColourTerminal{true, true, true, true};
constexpr HostOutputKind DumbTerminal{true, false, true, true};
constexpr HostOutputKind NoColourTerminal{true, true, false, true};
constexpr HostOutputKind AsciiTerminal{true, true, true, false};
constexpr HostOutputKind File{false, false, true, true};

// The screen of a run with an empty command line, its usage lines shortened; with a bell after
// its first line when bell is set.
void ShowUsageScreen(bool bell = false) {
    HideCursor();
    EmitLine("", 2, 0x07);
    PrintAt(Banner, 24, 1, 0x70);
    EmitLine("", 1, 0x07);
    EmitLine("", 1, 0x07);
    EmitLine("Use as: X", 2, 0x07);
    if (bell) {
        Beep();
    }
    EmitLine("U2", 1, 0x07);
    EmitLine("U3", 2, 0x07);
    EmitLine("U4", 1, 0x07);
    EmitLine("U5", 1, 0x07);
    ShowCursor();
    TerminalFinish();
}

struct KindCase {
    const char* name;
    HostOutputKind kind;
    bool bell;
    std::string expected;
};

// A file gets plain lines and a terminal its control sequences; a dumb terminal gets the plain
// lines a file gets, and its bell; without colours the banner keeps its reverse video.
TEST(TerminalTest, UsageScreenOnEveryKindOfOutput) {
    const std::string lines = "U2\nU3\n\nU4\nU5\n";
    const std::string plain = "\nKORVANE banner\n\nUse as: X\n\n";
    const std::string banner = "\x1b[?25l\n\x1b[0;7m" + Banner + "\x1b[0m\n\nUse as: X\n\n";
    const KindCase cases[] = {
        {"file", File, false, plain + lines},
        {"colour terminal", ColourTerminal, false, banner + lines + "\x1b[?25h"},
        {"dumb terminal", DumbTerminal, true, plain + "\a" + lines},
        {"no colours", NoColourTerminal, true, banner + "\a" + lines + "\x1b[?25h"},
        {"file, its bell", File, true, plain + lines},
    };
    for (const KindCase& c : cases) {
        StartRun(c.kind);
        ShowUsageScreen(c.bell);
        EXPECT_EQ(TerminalCapturedText(), c.expected) << c.name;
    }
}

struct GlyphCase {
    unsigned char byte;
    const char* utf8;
};

TEST(TerminalTest, ScreenBytesShowAsTheirGlyphs) {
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
        EmitLine(bytes, 1, 0x07);
        EXPECT_EQ(TerminalCapturedText(), expected + "\n") << "as terminal: " << asTerminal;
    }
}

// A terminal whose character set is not UTF-8 gets the nearest ASCII character instead.
TEST(TerminalTest, ScreenBytesShowAsTheNearestAsciiWhereTheTerminalHasNoUtf8) {
    const GlyphCase cases[] = {
        {0x00, " "}, {0x01, "o"}, {0x10, ">"}, {0x11, "<"}, {0x18, "^"}, {0x19, "v"}, {0x1B, "<"},
        {0x7F, "^"}, {0x80, "C"}, {0x82, "e"}, {0x9A, "U"}, {0xA4, "n"}, {0xB0, "#"}, {0xB3, "|"},
        {0xBA, "|"}, {0xC4, "-"}, {0xCD, "-"}, {0xC9, "+"}, {0xC5, "+"}, {0xD9, "+"}, {0xDB, "#"},
        {0xE1, "s"}, {0xF1, "+"}, {0xFE, "#"}, {0xFF, " "}, {'A', "A"},  {' ', " "},  {'~', "~"},
    };
    std::string bytes;
    std::string expected;
    for (const GlyphCase& c : cases) {
        bytes += static_cast<char>(c.byte);
        expected += c.utf8;
    }
    StartRun(AsciiTerminal);
    EmitLine(bytes, 1, 0x07);
    EXPECT_EQ(TerminalCapturedText(), expected + "\n");
    // Every glyph has one printable ASCII character, and ASCII stands for itself.
    for (int byte = 0; byte < 256; ++byte) {
        const char ascii = Cp437Ascii(static_cast<std::uint8_t>(byte));
        EXPECT_TRUE(ascii >= 0x20 && ascii < 0x7F) << byte;
        if (byte >= 0x20 && byte < 0x7F) {
            EXPECT_EQ(ascii, static_cast<char>(byte));
        }
    }
}

// No byte of a file name or argument can reach the terminal as a control character.
TEST(TerminalTest, NoCellEverSendsAControlCharacter) {
    for (const HostOutputKind& kind : {File, ColourTerminal, AsciiTerminal, DumbTerminal}) {
        StartRun(kind);
        for (int block = 0; block < 4; ++block) {
            std::string bytes;
            for (int i = 0; i < 64; ++i) {
                bytes += static_cast<char>(block * 64 + i);
            }
            EmitLine(bytes, 1, 0x07);
        }
        TerminalFinish();
        const std::string text = TerminalCapturedText();
        int lines = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const auto byte = static_cast<unsigned char>(text[i]);
            lines += byte == '\n';
            ASSERT_TRUE(byte == '\n' || (byte >= 0x20 && byte != 0x7F)) << "byte " << i;
            // U+0080 to U+009F, the second set of controls, starts with C2h 80h-9Fh.
            if (byte == 0xC2 && i + 1 < text.size()) {
                const auto next = static_cast<unsigned char>(text[i + 1]);
                ASSERT_FALSE(next >= 0x80 && next <= 0x9F) << "byte " << i;
            }
        }
        EXPECT_EQ(lines, 4);
        if (!kind.sequences) {
            EXPECT_EQ(text.find('\x1b'), std::string::npos);
        }
    }
}

struct FinishCase {
    const char* name;
    std::function<void()> screen;
    std::string expected;
};

// A run's last rows, 24 and 25, are written at its end only when they hold something.
TEST(TerminalTest, RowsLeftOnTheScreenAreWrittenAtTheEnd) {
    const std::string head(80, 'H');
    const FinishCase cases[] = {
        {"nothing left", [] { EmitLine("A", 1, 0x07); }, "A\n"},
        {"tail of a long line", [&] { EmitLine(head + "TAIL", 1, 0x07); }, head + "\nTAIL\n"},
        {"only row 25", [] { PrintAt("X", 25, 5, 0x07); }, "\n    X\n"},
        {"blank cells in another colour", [] { PrintAt("  ", 25, 1, 0x70); }, ""},
    };
    for (const FinishCase& c : cases) {
        StartRun(false);
        EmitLine("", 2, 0x07);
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
    EmitLine("", 1, 0x07);
    EmitLine("NEXT", 1, 0x07); // on the terminal's empty line
    EmitLine("LAST", 1, 0x07);
    EXPECT_EQ(TerminalCapturedText(), "OURS\nNEXT\nLAST\n");
}

struct ColourCase {
    const char* text;
    std::uint8_t attribute;
    const char* expected;
};

// Each text written on row 24 in its attribute and scrolled up gives the expected line.
void ExpectLines(const HostOutputKind& kind, const std::vector<ColourCase>& cases) {
    for (const ColourCase& c : cases) {
        StartRun(kind);
        PrintAt(c.text, 24, 1, c.attribute);
        EmitLine("", 1, 0x07);
        EXPECT_EQ(TerminalCapturedText(), c.expected) << "attribute " << int{c.attribute};
    }
}

TEST(TerminalTest, AttributesShowAsTheNearestTerminalColours) {
    ExpectLines(ColourTerminal,
                {
                    {"AB", 0x07, "AB\n"},
                    {"AB", 0x70, "\x1b[0;7mAB\x1b[0m\n"},
                    {"AB", 0x1E, "\x1b[0;93;44mAB\x1b[0m\n"},     // yellow on blue
                    {"AB", 0x04, "\x1b[0;31;40mAB\x1b[0m\n"},     // red on black
                    {"AB", 0x4F, "\x1b[0;97;41mAB\x1b[0m\n"},     // white on red
                    {"AB", 0xC2, "\x1b[0;32;101mAB\x1b[0m\n"},    // green on bright red
                    {"AB  ", 0x20, "\x1b[0;30;42mAB  \x1b[0m\n"}, // blanks that show their colour
                    {"AB  ", 0x07, "AB\n"},
                });
    StartRun(true);
    PrintAt("X", 24, 1, 0x70);
    PrintAt("Y", 24, 2, 0x07);
    EmitLine("", 1, 0x07);
    EXPECT_EQ(TerminalCapturedText(), "\x1b[0;7mX\x1b[0mY\n");
}

// Without colours, text on a lit background shows in reverse video and any other as plain.
TEST(TerminalTest, WithoutColoursOnlyReverseVideoIsLeft) {
    ExpectLines(NoColourTerminal, {
                                      {"AB", 0x07, "AB\n"},
                                      {"AB", 0x70, "\x1b[0;7mAB\x1b[0m\n"},
                                      {"AB", 0x1E, "\x1b[0;7mAB\x1b[0m\n"}, // yellow on blue
                                      {"AB", 0x04, "AB\n"},                 // red on black
                                      {"AB", 0x8F, "AB\n"},                 // white on bright black
                                      {"AB  ", 0x20, "\x1b[0;7mAB  \x1b[0m\n"},
                                      {"AB  ", 0x0C, "AB\n"},
                                  });
    StartRun(NoColourTerminal);
    PrintAt("X", 24, 1, 0x70);
    PrintAt("Y", 24, 2, 0x1F); // both reverse: one sequence
    PrintAt("Z", 24, 3, 0x04);
    EmitLine("", 1, 0x07);
    EXPECT_EQ(TerminalCapturedText(), "\x1b[0;7mXY\x1b[0mZ\n");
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

    StartRun(DumbTerminal); // the bell is no control sequence
    HideCursor();
    Beep();
    ShowCursor();
    TerminalFinish();
    EXPECT_EQ(TerminalCapturedText(), "\a");
}

// A request to end the run that comes while endings are held waits for the hold to end, so the
// step inside it (a stamp and its line) is whole; the first request counts.
TEST(TerminalTest, AnEndingWaitsUntilTheHoldEnds) {
    StartRun(false);
    HoldEndings();
    RunMustEnd(15);
    HoldEndings(); // holds nest
    EmitLine("STAMPED", 1, 0x07);
    RunMustEnd(2);
    ReleaseEndings();
    EXPECT_EQ(CapturedEndingReason(), -1);
    ReleaseEndings();
    EXPECT_EQ(CapturedEndingReason(), 15);
    EXPECT_EQ(TerminalCapturedText(), "STAMPED\n");
    RunMustEnd(1); // the run is ending already
    EXPECT_EQ(CapturedEndingReason(), 15);

    StartRun(false);
    RunMustEnd(1); // not held: at once
    EXPECT_EQ(CapturedEndingReason(), 1);
}

struct EndingCase {
    const char* name;
    HostOutputKind kind;
    std::function<void()> screen;
    std::string expected;
};

// The end of a run ended from outside writes rows 24 and 25 as the end of a whole run would
// (the rest of a long line), and gives the terminal plain colours and its cursor; once the run
// has finished, it adds nothing.
TEST(TerminalTest, AnEndedRunWritesWhatTheScreenStillHoldsOnce) {
    const std::string head(80, 'H');
    const EndingCase cases[] = {
        {"long line", File, [&] { EmitLine(head + "TAIL", 1, 0x07); }, head + "\nTAIL\n"},
        {"cursor hidden", ColourTerminal,
         [] {
             HideCursor();
             EmitLine("A", 1, 0x07);
         },
         "\x1b[?25lA\n\x1b[0m\x1b[?25h"},
        {"finished", ColourTerminal,
         [&] {
             HideCursor();
             EmitLine(head + "TAIL", 1, 0x07);
             ShowCursor();
             TerminalFinish();
         },
         "\x1b[?25l" + head + "\n\x1b[?25hTAIL\n"},
    };
    for (const EndingCase& c : cases) {
        StartRun(c.kind);
        c.screen();
        RunMustEnd(15);
        EXPECT_EQ(CapturedEndingReason(), 15) << c.name;
        EXPECT_EQ(TerminalCapturedText(), c.expected) << c.name;
    }
}

} // namespace
} // namespace korvane
