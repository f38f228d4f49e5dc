// Ctrl+C pressed during a run over many archives, sent as the console sends it to every program
// on it: the run ends as the system's own handler ends a program (STATUS_CONTROL_C_EXIT), every
// archive whose stamp was set is reported exactly once, no archive's bytes change, and the output
// ends at the end of a line. On a console the run gives back the mode, the colours and the cursor
// it found.
#include "support_lib/ArchiveFolder.h"
#include "support_lib/TestSupport.h"
#include "support_lib/win32/ProgramStart.h"

#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace korvane {
namespace {

using namespace test;

constexpr int Archives = 600;

// Starts a wildcard redate of the folder and, once a randomly chosen archive is stamped, calls
// meanwhile (a look at the run going on) and sends Ctrl+C; gives what the run wrote and its exit
// code.
ProgramResult InterruptedRun(
    const ArchiveFolder& folder, OutputTo output, const std::function<void()>& meanwhile = [] {}) {
    std::mt19937 random(std::random_device{}());
    const int moment = std::uniform_int_distribution<int>(20, Archives / 2)(random);
    StartedProgram run(KorvaneProgram(), Quoted(KorvaneProgram()) + L" *.ZIP", folder.Path(), {}, 0,
                       output);
    WaitUntilStamped(folder.Path() / ArchiveFolder::Name(moment));
    meanwhile();
    EXPECT_TRUE(SendToConsole(CTRL_C_EVENT));
    return run.Wait();
}

// Each run is interrupted at a moment of its own.
TEST(InterruptedRun, CtrlCEndsTheRunWithEveryStampReportedOnce) {
    OwnConsole console;
    ArchiveFolder folder(Archives);
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        folder.ResetStamps();
        const ProgramResult result = InterruptedRun(folder, OutputTo::File);
        EXPECT_EQ(static_cast<DWORD>(result.exitCode), STATUS_CONTROL_C_EXIT);
        EXPECT_EQ(result.err, "");
        const std::set<std::string> stamped = folder.Stamped();
        EXPECT_GT(stamped.size(), 20u);
        EXPECT_LT(stamped.size(), static_cast<std::size_t>(Archives));
        ExpectReportedOnce(stamped, result.out);
        ASSERT_FALSE(result.out.empty());
        EXPECT_EQ(result.out.back(), '\n');
        EXPECT_EQ(folder.Changed(), std::vector<std::string>{});
    }
}

// The run shares this test's pseudo console, which takes no sequences until the run asks.
TEST(InterruptedRun, CtrlCOnAConsoleGivesTheConsoleBack) {
    if (!InTestConsole()) {
        const ProgramResult inside = RunTestInConsole();
        EXPECT_EQ(inside.exitCode, 0) << inside.out << inside.err;
        return;
    }
    DeafToControlEvents deaf;
    const HANDLE screen =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(screen, INVALID_HANDLE_VALUE);
    SetConsoleTextAttribute(screen, 0x1E);
    const CONSOLE_CURSOR_INFO cursor{40, TRUE};
    SetConsoleCursorInfo(screen, &cursor);
    DWORD mode = 0;
    ASSERT_TRUE(GetConsoleMode(screen, &mode));
    mode &= ~ENABLE_VIRTUAL_TERMINAL_PROCESSING;
    ASSERT_TRUE(SetConsoleMode(screen, mode));
    auto modeNow = [screen] {
        DWORD now = 0;
        EXPECT_TRUE(GetConsoleMode(screen, &now));
        return now;
    };
    auto cursorNow = [screen] {
        CONSOLE_CURSOR_INFO now{};
        EXPECT_TRUE(GetConsoleCursorInfo(screen, &now));
        return now;
    };
    ArchiveFolder folder(Archives);
    const ProgramResult result = InterruptedRun(folder, OutputTo::Console, [&] {
        EXPECT_NE(modeNow() & ENABLE_VIRTUAL_TERMINAL_PROCESSING, 0u);
        EXPECT_FALSE(cursorNow().bVisible);
    });
    EXPECT_EQ(static_cast<DWORD>(result.exitCode), STATUS_CONTROL_C_EXIT);
    EXPECT_GT(folder.Stamped().size(), 20u);
    EXPECT_EQ(folder.Changed(), std::vector<std::string>{});
    EXPECT_EQ(modeNow(), mode);
    EXPECT_TRUE(cursorNow().bVisible);
    EXPECT_EQ(cursorNow().dwSize, 40u);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    ASSERT_TRUE(GetConsoleScreenBufferInfo(screen, &info));
    EXPECT_EQ(info.wAttributes & 0xFF, 0x1E);
    CloseHandle(screen);
}

} // namespace
} // namespace korvane
