// Terminal output on a real console, read back cell by cell: colours become the console's own
// attributes where it takes no sequences, the cursor goes through the console's own call on every
// console, and the console is given back as it was found. Each case that needs a console runs
// again by itself inside a pseudo console, so it has one of its own whatever started the tests.
#include "host/win32/ConsoleWrite.h"

#include "host/HostConsole.h"
#include "host/win32/ConsoleEnd.h"
#include "support_lib/win32/ProgramStart.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace korvane {
namespace {

// Outside a console, runs the current test again inside one and gives true: the caller then
// returns, the test's outcome being the one inside.
bool RanInConsole() {
    if (test::InTestConsole()) {
        return false;
    }
    const test::ProgramResult result = test::RunTestInConsole();
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    return true;
}

// A screen buffer of the console's own, apart from the one the test's report goes to.
class ScreenBuffer {
  public:
    explicit ScreenBuffer(WORD colours)
        : handle_(CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                            CONSOLE_TEXTMODE_BUFFER, nullptr)) {
        SetConsoleTextAttribute(handle_, colours);
        const CONSOLE_CURSOR_INFO cursor{40, TRUE};
        SetConsoleCursorInfo(handle_, &cursor);
    }
    ~ScreenBuffer() { CloseHandle(handle_); }
    ScreenBuffer(const ScreenBuffer&) = delete;
    ScreenBuffer& operator=(const ScreenBuffer&) = delete;
    HANDLE Handle() const { return handle_; }

    // The first cells of a row: each one's character and attributes.
    std::vector<std::pair<wchar_t, WORD>> Row(SHORT row, SHORT cells) const {
        std::vector<CHAR_INFO> read(static_cast<std::size_t>(cells));
        SMALL_RECT area{0, row, static_cast<SHORT>(cells - 1), row};
        EXPECT_TRUE(ReadConsoleOutputW(handle_, read.data(), COORD{cells, 1}, COORD{0, 0}, &area));
        std::vector<std::pair<wchar_t, WORD>> shown;
        for (const CHAR_INFO& cell : read) {
            shown.emplace_back(cell.Char.UnicodeChar, static_cast<WORD>(cell.Attributes & 0xFF));
        }
        return shown;
    }
    CONSOLE_CURSOR_INFO Cursor() const {
        CONSOLE_CURSOR_INFO cursor{};
        EXPECT_TRUE(GetConsoleCursorInfo(handle_, &cursor));
        return cursor;
    }

  private:
    HANDLE handle_;
};

bool Write(ConsoleWriter& writer, const std::string& bytes) {
    return WriteToConsole(writer, bytes.data(), bytes.size());
}

using Cells = std::vector<std::pair<wchar_t, WORD>>;

// The console's own colours here are yellow on blue (1Eh), so reverse video is blue on yellow.
TEST(ConsoleWrite, WithoutSequencesColoursBecomeTheConsolesOwnAttributes) {
    if (RanInConsole()) {
        return;
    }
    ScreenBuffer screen(0x1E);
    ConsoleWriter writer = StartConsoleWriter(screen.Handle(), false, 0x1E, 40);
    // The banner's reverse video and glyph, then plain text; bright red on blue, and the
    // console's own colours asked for by name; a sequence no console here needs is left out.
    ASSERT_TRUE(Write(writer, "\x1b[0;7mA\xE2\x96\xA0\x1b[0m B\n"));
    ASSERT_TRUE(Write(writer, "\x1b[0;91;44mC\x1b[0;39;49mD\x1b[2JE\x1b"
                              "cF\n"));
    // A sequence cut in two by the end of a write still counts once the rest comes.
    ASSERT_TRUE(Write(writer, "\x1b[0;"));
    ASSERT_TRUE(Write(writer, "37;100mG\x1b[0m"));
    EXPECT_EQ(screen.Row(0, 4),
              (Cells{{L'A', 0xE1}, {L'\u25A0', 0xE1}, {L' ', 0x1E}, {L'B', 0x1E}}));
    EXPECT_EQ(screen.Row(1, 4), (Cells{{L'C', 0x1C}, {L'D', 0x1E}, {L'E', 0x1E}, {L'F', 0x1E}}));
    EXPECT_EQ(screen.Row(2, 1), (Cells{{L'G', 0x87}}));
}

TEST(ConsoleWrite, TheCursorIsHiddenAndShownThroughTheConsolesOwnCall) {
    if (RanInConsole()) {
        return;
    }
    for (bool takesSequences : {false, true}) {
        SCOPED_TRACE(takesSequences ? "sequences" : "cells");
        ScreenBuffer screen(0x07);
        ConsoleWriter writer = StartConsoleWriter(screen.Handle(), takesSequences, 0x07, 40);
        ASSERT_TRUE(Write(writer, "\x1b[?25l"));
        EXPECT_FALSE(screen.Cursor().bVisible);
        EXPECT_EQ(screen.Cursor().dwSize, 40u);
        ASSERT_TRUE(Write(writer, "line\n\x1b[?25h"));
        EXPECT_TRUE(screen.Cursor().bVisible);
        EXPECT_EQ(screen.Cursor().dwSize, 40u);
    }
}

// The console as the run takes it at start-up and gives it back at its end: the mode as it was,
// the cursor shown at its own height, the colours as they were.
TEST(ConsoleWrite, TheRunLeavesTheConsoleAsItFoundIt) {
    if (RanInConsole()) {
        return;
    }
    ScreenBuffer screen(0x1E);
    DWORD before = 0;
    ASSERT_TRUE(GetConsoleMode(screen.Handle(), &before));
    ASSERT_TRUE(SetConsoleMode(screen.Handle(), before & ~ENABLE_VIRTUAL_TERMINAL_PROCESSING));
    ASSERT_TRUE(GetConsoleMode(screen.Handle(), &before));
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    SetStdHandle(STD_OUTPUT_HANDLE, screen.Handle());
    const HostOutputKind kind = HostConsoleStart();
    SetStdHandle(STD_OUTPUT_HANDLE, output);
    EXPECT_TRUE(kind.terminal);
    EXPECT_TRUE(kind.sequences);
    EXPECT_TRUE(kind.utf8);
    const std::string hidden = "\x1b[?25l\x1b[0;7mbanner";
    ASSERT_TRUE(HostConsoleWrite(hidden.data(), hidden.size()));
    EXPECT_FALSE(screen.Cursor().bVisible);
    LeaveConsole();
    DWORD after = 0;
    ASSERT_TRUE(GetConsoleMode(screen.Handle(), &after));
    EXPECT_EQ(after, before);
    EXPECT_TRUE(screen.Cursor().bVisible);
    EXPECT_EQ(screen.Cursor().dwSize, 40u);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    ASSERT_TRUE(GetConsoleScreenBufferInfo(screen.Handle(), &info));
    EXPECT_EQ(info.wAttributes & 0xFF, 0x1E);
}

} // namespace
} // namespace korvane
