#include "run/RunFlow.h"

#include "host/Process.h"
#include "host/Terminal.h"
#include "run/RunState.h"
#include "support_lib/RunHarness.h"
#include "support_lib/TestSupport.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

using namespace test;

std::string Joined(const std::vector<ByteString>& arguments) {
    std::string text;
    for (const ByteString& a : arguments) {
        text += "[" + a + "]";
    }
    return text.empty() ? "(no arguments)" : text;
}

const ByteString NoAction = "No action requested or indicated";

// The screen after a run: the given rows end on row 23, everything above them and rows 24 and
// 25 blank, the banner's cells black on light grey and every other cell light grey on black.
void ExpectScreen(const std::vector<ByteString>& fromBanner) {
    int bannerRow = 24 - static_cast<int>(fromBanner.size());
    std::vector<ByteString> expected(static_cast<std::size_t>(bannerRow - 1), "");
    expected = Concat(expected, fromBanner);
    expected = Concat(expected, {"", ""});
    EXPECT_EQ(Rows(1, 25), expected);
    for (int row = 1; row <= 25; ++row) {
        std::vector<int> colours(80, row == bannerRow ? 0x70 : 0x07);
        EXPECT_EQ(RowAttributes(row), colours) << "row " << row;
    }
}

TEST(RunEndings, UsageAndNoActionScreensBeepOnceAndEndWithZero) {
    struct Case {
        std::vector<ByteString> arguments;
        std::vector<ByteString> fromBanner;
    };
    const std::vector<ByteString> usage = Concat({BannerRow(), ""}, UsageRows());
    const std::vector<ByteString> noAction = Concat({BannerRow(), NoAction, ""}, UsageRows());
    ShortTempDir dir;
    WorkingDirectory inside(dir.Path());
    for (const Case& c : {Case{{}, usage}, Case{{"  ", "\t", ""}, usage},
                          Case{{"README.TXT"}, noAction}, Case{{"*.exe", "/t"}, noAction}}) {
        SCOPED_TRACE(Joined(c.arguments));
        PrepareRun(c.arguments);
        TerminalCaptureOutput(true); // the bell shows in what a terminal gets
        korvane::Run.ExitCode = 1;   // start-up must put it back to 0
        RunFlow();
        EXPECT_EQ(CapturedExitCode(), 0);
        ExpectScreen(c.fromBanner);
        EXPECT_EQ(BellsRung(), 1);
        EXPECT_TRUE(CursorShown());
        // The bell sounds once the whole usage screen is shown.
        const std::string shown = TerminalCapturedText();
        ASSERT_NE(shown.find(c.fromBanner.back()), std::string::npos);
        ASSERT_NE(shown.find('\a'), std::string::npos) << "no bell reached the terminal";
        EXPECT_GT(shown.find('\a'), shown.find(c.fromBanner.back()));
    }
}

TEST(RunEndings, ProcessedTargetShowsOnlyItsOwnLineAndItsExitCode) {
    ShortTempDir dir;
    std::string bytes = "MZ" + std::string(100, '\0') + "PKWARE";
    WriteFile(dir / "SFX.EXE", bytes);
    WorkingDirectory inside(dir.Path());
    EXPECT_EQ(RunWhole({"sfx.exe"}), 1);
    ExpectScreen({BannerRow(), dir.DosPath() + "\\SFX.EXE IS likely a Self-Exracting ZIP file."});
    EXPECT_EQ(BellsRung(), 0);
    EXPECT_TRUE(CursorShown());
    EXPECT_EQ(ReadFile(dir / "SFX.EXE"), bytes);
}

// Asked for, the usage screen is no error: the bare run's screen without its bell. The version
// is a line of its own, without the banner.
TEST(RunEndings, RequestedVersionAndUsageRingNoBell) {
    const std::vector<ByteString> usage = Concat({BannerRow(), ""}, UsageRows());
    ShortTempDir dir;
    WorkingDirectory inside(dir.Path());
    for (const char* request : {"--help", "/?"}) {
        SCOPED_TRACE(request);
        EXPECT_EQ(RunWhole({request}), 0);
        ExpectScreen(usage);
        EXPECT_EQ(BellsRung(), 0);
        EXPECT_TRUE(CursorShown());
    }
    EXPECT_EQ(RunWhole({"--version"}), 0);
    std::vector<ByteString> version(22, "");
    version = Concat(version, {"Korvane 1.0", "", ""});
    EXPECT_EQ(Rows(1, 25), version);
    EXPECT_EQ(BellsRung(), 0);
    EXPECT_TRUE(CursorShown());
}

enum class Ending { Usage, NoAction, Targets };

// Which of the endings the screen shows.
Ending EndingOnScreen() {
    for (int row = 1; row <= 25; ++row) {
        if (RowTrimmed(row) == NoAction) {
            return Ending::NoAction;
        }
    }
    return RowTrimmed(23) == UsageRows().back() ? Ending::Usage : Ending::Targets;
}

TEST(RunJobs, CommandLineChoosesSpecificationJobsAndEnding) {
    struct Case {
        std::vector<ByteString> arguments;
        ByteString fileSpec;
        Flag doRedate, doTest;
        Ending ending;
        Flag doTree = 0;
    };
    constexpr Flag T = -1; // flags are -1 and 0, never 1
    constexpr Flag F = 0;
    const Case cases[] = {
        {{"A.ZIP"}, "A.ZIP", T, F, Ending::Targets},
        {{"archive"}, "ARCHIVE.ZIP", T, F, Ending::Targets}, // no "." gets ".ZIP"
        {{"prog.exe"}, "PROG.EXE", F, T, Ending::Targets},   // lower case
        {{"README.TXT"}, "README.TXT", F, F, Ending::NoAction},
        {{"name."}, "NAME.", F, F, Ending::NoAction}, // a "." alone adds nothing
        {{"pack.arc"}, "PACK.ARC", F, F, Ending::NoAction},
        {{"pack.arc", "/r"}, "PACK.ARC", T, F, Ending::Targets},
        {{"prog.exe", "/R"}, "PROG.EXE", T, T, Ending::Targets}, // options only add jobs
        {{"a.zip", "/t"}, "A.ZIP", T, T, Ending::Targets},
        {{"a.zip/t"}, "A.ZIP", T, T, Ending::Targets}, // the option ends the name
        {{"a.exe", "/r/t"}, "A.EXE", T, T, Ending::Targets},
        {{"a.zip", "/testing"}, "A.ZIP", T, T, Ending::Targets}, // a longer word counts
        {{"a.zip", "/q", "/x"}, "A.ZIP", T, F, Ending::Targets}, // other options ignored
        {{"/r", "prog.exe"}, ".ZIP", T, F, Ending::Targets},     // options before the name
        {{"/t", "prog.exe"}, ".ZIP", T, T, Ending::Targets},
        {{"/x"}, ".ZIP", T, F, Ending::Targets},
        {{"c:\\dir.zip\\prog.exe"}, "C:\\DIR.ZIP\\PROG.EXE", T, F, Ending::Targets},
        {{"x.zipper"}, "X.ZIPPER", T, F, Ending::Targets},
        {{"unzip.exe"}, "UNZIP.EXE", F, T, Ending::Targets}, // "ZIP" is no extension here
        {{"x.zap"}, "X.ZAP", F, F, Ending::NoAction},
        {{"zip"}, "ZIP.ZIP", T, F, Ending::Targets},
        {{"exe.txt"}, "EXE.TXT", F, F, Ending::NoAction},
        {{"r.exe", "t"}, "R.EXE T", F, T, Ending::Targets}, // options start with "/"
        {{"t.zip", "r"}, "T.ZIP R", T, F, Ending::Targets},
        {{"my", "file.zip"}, "MY FILE.ZIP", T, F, Ending::Targets}, // inner blank kept
        // Quotes around a name say only where it begins and ends; a DOS name holds none.
        {{"\"my", "file.zip\""}, "MY FILE.ZIP", T, F, Ending::Targets},
        {{"\" a.exe \"/r"}, "A.EXE", T, T, Ending::Targets},
        {{"\"\""}, ".ZIP", T, F, Ending::Targets},
        {{"c:\\\"my dir\"\\x"}, "C:\\MY DIR\\X.ZIP", T, F, Ending::Targets},
        {{"*.zip", "/t"}, "*.ZIP", T, F, Ending::Targets}, // wildcards switch the test off
        {{"a?.exe", "/r"}, "A?.EXE", T, F, Ending::Targets},
        {{"*.exe"}, "*.EXE", F, F, Ending::NoAction},
        {{"prog?.exe", "/t"}, "PROG?.EXE", F, F, Ending::NoAction},
        // A whole tree names many files, as a wildcard does: no test.
        {{"a.zip", "/s"}, "A.ZIP", T, F, Ending::Targets, T},
        {{"a.zip", "/t", "/Sub"}, "A.ZIP", T, F, Ending::Targets, T},
        {{"a.exe/s"}, "A.EXE", F, F, Ending::NoAction, T},
        {{"a.exe", "/r/s"}, "A.EXE", T, F, Ending::Targets, T},
        {{"s.zip", "s"}, "S.ZIP S", T, F, Ending::Targets},
    };
    ShortTempDir dir;
    WorkingDirectory inside(dir.Path());
    for (const Case& c : cases) {
        SCOPED_TRACE(Joined(c.arguments));
        PrepareRun(c.arguments);
        StartRun();
        ChooseJobs();
        EXPECT_EQ(korvane::Run.FileSpec, c.fileSpec);
        EXPECT_EQ(korvane::Run.DoRedate, c.doRedate);
        EXPECT_EQ(korvane::Run.DoTest, c.doTest);
        EXPECT_EQ(korvane::Run.DoTree, c.doTree);
        RunWhole(c.arguments);
        EXPECT_EQ(EndingOnScreen(), c.ending);
        EXPECT_TRUE(CursorShown());
    }
}

} // namespace
} // namespace korvane
