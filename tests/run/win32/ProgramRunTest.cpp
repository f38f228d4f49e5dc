// korvane.exe started by another Windows program, as a batch file or a file manager starts it:
// its output, and the exit code the starter sees.
#include "run/ProgramRuns.h"
#include "support_lib/TestSupport.h"
#include "support_lib/win32/ProgramStart.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

using namespace test;

TEST(ProgramRun, TheStarterSeesTheScreensLinesAndTheVerdictsExitCode) {
    ShortTempDir dir;
    WriteFile(dir / "SFX.EXE", "MZ" + std::string(100, '\0') + "PKWARE");
    WriteFile(dir / "PLAIN.EXE", "MZ" + std::string(100, '\0'));
    struct Case {
        std::vector<std::string> arguments;
        std::string line;
        int exitCode;
    };
    const Case cases[] = {
        {{"sfx.exe"}, dir.DosPath() + "\\SFX.EXE IS likely a Self-Exracting ZIP file.", 1},
        {{"plain.exe"},
         dir.DosPath() + "\\PLAIN.EXE is probably NOT a Self-Exracting ZIP file.",
         0},
        {{"plain.exe", "/t"},
         dir.DosPath() + "\\PLAIN.EXE is probably NOT a Self-Exracting ZIP file.",
         0},
        {{}, "Use as: KORVANE filespec </options>", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ProgramResult result = RunKorvane(c.arguments, dir.Path());
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out.substr(0, Banner.size() + 2), "\n" + Banner + "\n");
        EXPECT_NE(result.out.find("\n" + c.line + "\n"), std::string::npos) << result.out;
    }
}

// A file another program holds open for writing, sharing it with nobody, exists but can't be
// read: it has a line of its own, and once let go it is an archive like any other. A file that
// was read and holds no entry keeps "No entries in".
TEST(ProgramRun, AFileAnotherProgramHoldsIsOneThatCouldNotBeRead) {
    ShortTempDir dir;
    PutFixture("INFOZIP.ZIP", dir / "HELD.ZIP");
    WriteFile(dir / "NOTE.ZIP", "not an archive at all\n");
    const std::string at = dir.DosPath() + "\\";
    const HANDLE held = CreateFileW((dir / "HELD.ZIP").c_str(), GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const ProgramResult whileHeld = RunKorvane({"held.zip"}, dir.Path(), InUtc);
    const ProgramResult note = RunKorvane({"note.zip"}, dir.Path(), InUtc);
    CloseHandle(held);
    EXPECT_EQ(whileHeld.out, Output({"Could not read " + at + "HELD.ZIP"}));
    EXPECT_EQ(note.out, Output({"No entries in " + at + "NOTE.ZIP"}));
    EXPECT_EQ(ModifiedTime(dir / "HELD.ZIP"), OldStamp);
    EXPECT_EQ(RunKorvane({"held.zip"}, dir.Path(), InUtc).out,
              Output({StampedLine(at, "HELD.ZIP")}));
    EXPECT_EQ(ModifiedTime(dir / "HELD.ZIP"), NewestInUtc());
}

// The command line as the starter wrote it reaches the run whole: blanks inside the file name
// as typed, quotes only around it, the program's own name however it was written, blanks in its
// folder and all, and an option written right after it. The lines go out as they would to a file on
// Linux: UTF-8, "\n", no control sequence.
TEST(ProgramRun, TheCommandTailIsTakenWholeAsTyped) {
    ShortTempDir dir;
    WriteFile(dir / "SFX.EXE", "MZ" + std::string(100, '\0') + "PKWARE");
    const std::filesystem::path spacedProgram = dir / "my tools" / "korvane.exe";
    std::filesystem::create_directory(spacedProgram.parent_path());
    std::filesystem::copy_file(KorvaneProgram(), spacedProgram);
    const std::wstring program = Quoted(KorvaneProgram());
    const std::wstring spaced = Quoted(spacedProgram);
    const std::string at = dir.DosPath() + "\\";
    const std::string positive = at + "SFX.EXE IS likely a Self-Exracting ZIP file.";
    const std::string usage = "Use as: KORVANE filespec </options>";
    struct Case {
        std::wstring line;
        std::string shown;
        int exitCode;
    };
    const Case cases[] = {
        {program + L"   a   b.zip  ", "Could not find " + at + "A   B.ZIP", 0},
        {program + L" \"a.zip\" /r", "Could not find " + at + "A.ZIP", 0},
        {program + L" \"a\"\"\" /r", "Could not find " + at + "A.ZIP", 0},
        {L"korvane/r", "Could not find " + at + ".ZIP", 0},
        {L"KORVANE.EXE/T", at + ".ZIP is probably NOT a Self-Exracting ZIP file.", 0},
        {program + L"\t sfx.exe", positive, 1},
        {spaced + L" sfx.exe", positive, 1},
        {spaced + L"sfx.exe", positive, 1},
        {spaced, usage, 0},
        {program + L" \t  ", usage, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        const bool fromSpaced = c.line.rfind(spaced, 0) == 0;
        ProgramResult result =
            StartedProgram(fromSpaced ? spacedProgram : KorvaneProgram(), c.line, dir.Path())
                .Wait();
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.err, "");
        EXPECT_NE(result.out.find("\n" + c.shown + "\n"), std::string::npos) << result.out;
        EXPECT_EQ(result.out.find_first_of("\r\x1b\a"), std::string::npos) << result.out;
    }
}

// A name with blanks as the shell's name completion writes it, in quotes, is that file.
TEST(ProgramRun, ANameInQuotesIsTheFileOfThatName) {
    ShortTempDir dir;
    PutFixture("INFOZIP.ZIP", dir / "my archive.zip");
    const std::string at = dir.DosPath() + "\\";
    for (const std::wstring& tail :
         {std::wstring(L" \"my archive.zip\" /R"), std::wstring(L" \"my archive.zip\"")}) {
        SetModifiedTime(dir / "my archive.zip", OldStamp);
        ProgramResult result =
            StartedProgram(KorvaneProgram(), Quoted(KorvaneProgram()) + tail, dir.Path(), InUtc)
                .Wait();
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.out, Output({StampedLine(at, "MY ARCHIVE.ZIP")}));
        EXPECT_EQ(ModifiedTime(dir / "my archive.zip"), NewestInUtc());
    }
}

} // namespace
} // namespace korvane
