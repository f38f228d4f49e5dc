// korvane.exe started by another Windows program, as a batch file or a file manager starts it:
// its output, and the exit code the starter sees.
#include "support_lib/TestSupport.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

using namespace test;

const std::string Banner = "Korvane 1.0  ■  Redate ZIP files  ■  Freely shared, no warranty.";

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

} // namespace
} // namespace korvane
