// The built program's verdicts and exit codes, as a shell script sees them.
#include "support_lib/RunHarness.h"
#include "support_lib/TestSupport.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

using namespace test;

// The mark is UTF-8 because RunShell gives the program LANG=C.UTF-8 when the caller names no
// locale.
const std::string Banner = BannerWithMark("■");
// Each verdict begins with a blank because it follows the file's DOS path directly on the same
// line.
const std::string Positive = " IS likely a Self-Exracting ZIP file.";
const std::string Negative = " is probably NOT a Self-Exracting ZIP file.";

// Builds an executable of the given length: "MZ" at the start, 90h as filler and "PKWARE" at
// zipMarkAt. A mark must fit before the end, or replace makes the string longer than asked. The
// extra text goes in last, so it wins where the two overlap.
std::string WithMarks(std::size_t length, std::size_t zipMarkAt, const std::string& extra = "",
                      std::size_t extraAt = 0) {
    std::string bytes(length, '\x90');
    bytes.replace(0, 2, "MZ");
    bytes.replace(zipMarkAt, 6, "PKWARE");
    if (!extra.empty()) {
        bytes.replace(extraAt, extra.size(), extra);
    }
    return bytes;
}

TEST(SelfExtractorRun, ShellSeesTheVerdictInTheExitCode) {
    struct Case {
        std::vector<std::string> arguments; // as typed
        std::string file;                   // the DOS name the program shows
        std::vector<std::string> lines;     // after the banner; {} stands for the file's path
        int exitCode;
    };
    ShortTempDir dir;
    WriteFile(dir / "sfx.exe", WithMarks(4096, 200));
    WriteFile(dir / "PLAIN.EXE", std::string(4096, 'M'));
    // PKLITE stands at 100, before PKWARE at 300, and the verdict expected is negative although
    // the zip mark is there.
    WriteFile(dir / "LITE.EXE", WithMarks(4096, 300, "PKLITE", 100));
    WriteFile(dir / "EMPTY.EXE", "");
    WriteFile(dir / "ONE.EXE", "M");
    // The mark covers bytes 508 to 513, so it crosses the boundary at 512; the verdict expected is
    // negative.
    WriteFile(dir / "EDGE.EXE", WithMarks(1024, 508));
    WriteFile(dir / "SFX.ZIP", WithMarks(4096, 200)); // an executable named like an archive
    const std::string at = dir.DosPath() + "\\";
    const Case cases[] = {
        {{"sfx.exe"}, "SFX.EXE", {Positive}, 1},
        {{"PLAIN.EXE"}, "PLAIN.EXE", {Negative}, 0},
        {{"LITE.EXE"}, "LITE.EXE", {Negative}, 0},
        {{"EMPTY.EXE"}, "EMPTY.EXE", {Negative}, 0},
        {{"ONE.EXE"}, "ONE.EXE", {Negative}, 0},
        {{"EDGE.EXE"}, "EDGE.EXE", {Negative}, 0},
        {{"MISSING.EXE"}, "MISSING.EXE", {Negative}, 0},
        {{"missing.zip", "/t"}, "MISSING.ZIP", {"NOTFOUND", Negative}, 0},
        {{"sfx.exe", "/R"}, "SFX.EXE", {"NOENTRIES", Positive}, 1},
    };
    TempDir scratch;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        std::string command = "\"$KORVANE\"";
        for (const std::string& a : c.arguments) {
            command += " '" + a + "'";
        }
        // The output goes to a second folder, so that no extra file appears in the one the program
        // works in.
        std::string out = (scratch / "out").string();
        // Both of the program's streams go to the file, so the shell's own output is only what
        // echo prints: the program's exit code, "1" and a newline for sfx.exe.
        ProgramResult shell = RunShell(command + " >'" + out + "' 2>&1; echo $?", dir.Path());
        std::string expected = "\n" + Banner + "\n";
        // NOTFOUND and NOENTRIES mark the messages that end with the path; anything else is a
        // verdict, which follows the path.
        for (const std::string& line : c.lines) {
            if (line == "NOTFOUND") {
                expected += "Could not find " + at + c.file + "\n";
            } else if (line == "NOENTRIES") {
                expected += "No entries in " + at + c.file + "\n";
            } else {
                expected += at + c.file + line + "\n";
            }
        }
        EXPECT_EQ(shell.out, std::to_string(c.exitCode) + "\n");
        EXPECT_EQ(ReadFile(out), expected);
    }
    EXPECT_EQ(ReadFile(dir / "sfx.exe"), WithMarks(4096, 200));
}

} // namespace
} // namespace korvane
