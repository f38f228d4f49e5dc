// A run made in-process after another: one reset gives every module back as the program starts.
#include "run/ProgramReset.h"

#include "archive/ArchiveBytes.h"
#include "archive/ArchiveReader.h"
#include "dos/Files.h"
#include "host/Process.h"
#include "host/Terminal.h"
#include "run/RunState.h"
#include "support_lib/RunHarness.h"
#include "support_lib/TestSupport.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

using namespace test;

// A run that gave a verdict, then a search and a walk left halfway: everything a module keeps
// is in use when the reset comes.
TEST(ProgramReset, LeavesNothingOfTheRunBefore) {
    ShortTempDir dir;
    WriteFile(dir / "SFX.EXE", "MZ" + std::string(40, '\0') + "PKWARE");
    ZipEntry entry;
    entry.name = "ENTRY.TXT";
    WriteFile(dir / "A.ZIP", ZipArchive({entry}));
    WorkingDirectory inside(dir.Path());
    ASSERT_EQ(RunWhole({"SFX.EXE"}), 1);
    ASSERT_NE(TerminalCapturedText(), "");
    ASSERT_EQ(DosFindFirst(dir.DosPath() + "\\*.ZIP", 0, DirSearch()), 0);
    ASSERT_EQ(FoundName(), "A.ZIP");
    const ByteString zip = dir.DosPath() + "\\A.ZIP";
    ASSERT_EQ(ArchiveOpen(zip, "*.*"), 0);

    ResetProgram();

    EXPECT_EQ(korvane::Run.CommandLine, "");
    EXPECT_EQ(korvane::Run.FileSpec, "");
    EXPECT_EQ(korvane::Run.TargetFile, "");
    EXPECT_EQ(korvane::Run.ExitCode, 0);
    std::int16_t month = -1, day = -1, year = -1; // a date of zeros reads as 1980
    EntryDate(month, day, year);
    EXPECT_EQ(std::vector<int>({month, day, year}), std::vector<int>({0, 0, 1980}))
        << "an entry of the archive before is still current";
    EXPECT_EQ(FoundName(), "") << "the search before is still there";
    EXPECT_EQ(Rows(1, 25), std::vector<ByteString>(25, ""));
    EXPECT_EQ(BellsRung(), 0);
    EXPECT_EQ(TerminalCapturedText(), "");
    EXPECT_TRUE(HostArguments().empty());
    EXPECT_FALSE(TerminationCaptured());
    EXPECT_EQ(CapturedExitCode(), 0);
    EXPECT_EQ(FreeDosHandles(zip), 15) << "a handle is still open";
    EXPECT_EQ(ArchiveOpen(zip, "*.*"), 0) << "the archive is still open";
    ArchiveClose();
}

} // namespace
} // namespace korvane
