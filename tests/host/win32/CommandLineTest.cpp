// The command tail taken from the command line Windows keeps: the program's name ends where the
// C runtime ends argv[0], or where an option follows the program's own name at once, and
// everything after it stays exactly as typed.
#include "host/win32/CommandLine.h"

#include "host/win32/WideText.h"

#include <gtest/gtest.h>
#include <string>

namespace korvane {
namespace {

TEST(CommandLine, TheTailIsEverythingAfterTheProgramsNameAsTyped) {
    struct Case {
        std::wstring line;
        std::wstring tail;
    };
    const Case cases[] = {
        {L"korvane", L""},
        {L"korvane ", L" "},
        {L"korvane a.zip", L" a.zip"},
        {L"korvane   a   b.zip  /r ", L"   a   b.zip  /r "}, // runs of blanks stay
        {L"korvane\ta.zip", L"\ta.zip"},                     // a tab ends the name too
        {L"korvane \"a b.zip\" /t", L" \"a b.zip\" /t"},     // quotes stay
        {L"C:\\bin\\korvane.exe *.zip", L" *.zip"},
        // A quoted name runs to the next quote, blanks and all, and the tail begins right after.
        {L"\"C:\\My Tools\\korvane.exe\" *.zip", L" *.zip"},
        {L"\"C:\\My Tools\\korvane.exe\"x.zip", L"x.zip"},
        {L"\"C:\\My Tools\\korvane.exe\"", L""},
        {L"\"\" a.zip", L" a.zip"},
        {L"\"C:\\never closed a.zip", L""},
        // Only a leading quote counts: an unquoted name ends at its first blank.
        {L"C:\\My Tools\\korvane.exe a.zip", L" Tools\\korvane.exe a.zip"},
        {L"ko\"rv ane\" a.zip", L" ane\" a.zip"},
        {L"", L""},
        // An option right after the program's own name, with or without its extension, in any
        // case and after any folder, starts the tail, as Command Prompt starts the program.
        {L"korvane/R", L"/R"},
        {L"KORVANE.EXE/r/s *.zip", L"/r/s *.zip"},
        {L"C:\\bin\\korvane/t", L"/t"},
        {L"C:/bin/korvane.exe/R a.zip", L"/R a.zip"},
        // A "/" between folders, or after another name, is part of the name.
        {L"C:/bin/korvane.exe a.zip", L" a.zip"},
        {L"Z:\\tmp\\tools/korvane.exe /r", L" /r"},
        {L"korvanes/R", L""},
        {L"kor/R", L""},
        {L"/R", L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CommandTailOf(c.line, L"korvane.exe"), c.tail) << NarrowOf(c.line);
    }
}

} // namespace
} // namespace korvane
