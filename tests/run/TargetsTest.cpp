#include "run/Targets.h"

#include "archive/ArchiveBytes.h"
#include "dos/Files.h"
#include "host/Process.h"
#include "run/ProgramRuns.h"
#include "run/RunFlow.h"
#include "run/RunState.h"
#include "support_lib/RunHarness.h"
#include "support_lib/TestSupport.h"

#include <ctime>
#include <gtest/gtest.h>

namespace korvane {
namespace {

using namespace test;
namespace fs = std::filesystem;

// The real archive's newest entry, as the report shows it.
const ByteString Newest = "11-02-23 18:45:12";

void PutArchive(const fs::path& path) {
    fs::copy_file(FixturePath("archive/fixtures/INFOZIP.ZIP"), path);
}

// Runs the whole program on these arguments and gives the rows below the banner, which the
// flow leaves on row 23 at the latest.
std::vector<ByteString> LinesAfterBanner(const std::vector<ByteString>& arguments) {
    RunWhole(arguments);
    int bannerRow = 1;
    while (bannerRow <= 23 && RowAttributes(bannerRow)[0] != 0x70) {
        ++bannerRow;
    }
    return bannerRow < 23 ? Rows(bannerRow + 1, 23) : std::vector<ByteString>{};
}

TEST(CurrentPath, RootHasOneBackslashAndADirectoryEndsInOne) {
    ShortTempDir dir;
    fs::create_directory(dir / "SUB");
    struct Case {
        fs::path host;
        ByteString expected;
    };
    for (const Case& c : {Case{"/", "C:\\"}, Case{dir.Path(), dir.DosPath() + "\\"},
                          Case{dir / "SUB", dir.DosPath() + "\\SUB\\"}}) {
        WorkingDirectory inside(c.host);
        PrepareRun({});
        ComputeCurrentPath();
        EXPECT_EQ(korvane::Run.CurrentPath, c.expected);
    }
}

TEST(Targets, NamedFileIsCompletedOrKeptAndRedated) {
    ShortTempDir dir;
    fs::create_directory(dir / "SUB");
    PutArchive(dir / "A.ZIP");
    PutArchive(dir / "SUB" / "B.ZIP");
    WorkingDirectory inside(dir.Path());
    const ByteString here = dir.DosPath() + "\\";
    struct Case {
        std::vector<ByteString> arguments;
        ByteString target;
        int slashPos;
        std::vector<ByteString> lines;
    };
    const Case cases[] = {
        {{"a.zip"},
         here + "A.ZIP",
         int(here.size()),
         {"Stamped " + here + "A.ZIP" + std::string(9, ' ') + Newest}},
        {{"SUB\\B"}, "SUB\\B.ZIP", 4, {"Stamped SUB\\B.ZIP" + std::string(9, ' ') + Newest}},
        {{".\\SUB\\B.ZIP"},
         ".\\SUB\\B.ZIP",
         6,
         {"Stamped .\\SUB\\B.ZIP" + std::string(9, ' ') + Newest}},
        {{"/R"}, here + ".ZIP", int(here.size()), {"Could not find " + here + ".ZIP"}},
        // From the root of the current drive, not from here, where an A.ZIP is.
        {{"\\A.ZIP"}, "\\A.ZIP", 1, {"Could not find \\A.ZIP"}},
        {{"C:NONE.ZIP"},
         here + "C:NONE.ZIP",
         int(here.size()),
         {"Could not find " + here + "C:NONE.ZIP"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        EXPECT_EQ(LinesAfterBanner(c.arguments), c.lines);
        EXPECT_EQ(korvane::Run.TargetFile, c.target);
        EXPECT_EQ(korvane::Run.FileSpec, c.target);
        EXPECT_EQ(korvane::Run.SlashPos, c.slashPos);
    }
}

TEST(Targets, WildcardRedatesEveryOrdinaryMatchInOrderWithOneColumn) {
    ShortTempDir dir;
    fs::create_directories(dir / "SUB" / "DIR.ZIP");
    for (const char* name : {"C.ZIP", "A.ZIP", "B.ZIP", ".hidden.zip"}) {
        PutArchive(dir / "SUB" / name);
    }
    WriteFile(dir / "SUB" / "NOTE.TXT", "not an archive");
    WorkingDirectory inside(dir.Path());
    const std::string pad(9, ' ');
    for (const char* wildcard : {"sub\\*.zip", "sub\\?.zip"}) {
        SCOPED_TRACE(wildcard);
        EXPECT_EQ(LinesAfterBanner({wildcard}),
                  (std::vector<ByteString>{"Stamped SUB\\A.ZIP" + pad + Newest,
                                           "Stamped SUB\\B.ZIP" + pad + Newest,
                                           "Stamped SUB\\C.ZIP" + pad + Newest}));
        EXPECT_EQ(korvane::Run.DirPart, "SUB\\");
        EXPECT_EQ(korvane::Run.SlashPos, 4);
        EXPECT_EQ(BellsRung(), 0);
    }
}

// However a redate ends, the files it looked at are let go: after 30 archives without entries,
// 30 whose stamp is refused and 30 stamped, the last match still opens and is stamped, though
// DOS has only 15 handles to give.
TEST(Targets, AWildcardRunLetsGoOfEveryFileItLooksAt) {
    ShortTempDir dir;
    ZipEntry impossible;
    impossible.date = PackDate(1991, 2, 30);
    const std::string refused = ZipArchive({impossible});
    for (int i = 10; i < 40; ++i) {
        WriteFile(dir / ("EMPTY" + std::to_string(i) + ".ZIP"), "not an archive");
        WriteFile(dir / ("REFUSED" + std::to_string(i) + ".ZIP"), refused);
        PutArchive(dir / ("STAMP" + std::to_string(i) + ".ZIP"));
    }
    PutArchive(dir / "Z.ZIP");
    WorkingDirectory inside(dir.Path());
    const ByteString here = dir.DosPath() + "\\";
    RunWhole({"*.zip"});
    const std::vector<ByteString> lines = Rows(1, 23); // the banner and the rest scrolled away
    for (int i = 18; i < 40; ++i) {
        const ByteString name = "STAMP" + std::to_string(i) + ".ZIP";
        EXPECT_EQ(lines[static_cast<std::size_t>(i - 18)],
                  "Stamped " + here + name + ByteString(14 - name.size(), ' ') + Newest);
    }
    EXPECT_EQ(lines.back(), "Stamped " + here + "Z.ZIP" + ByteString(9, ' ') + Newest);
    EXPECT_EQ(BellsRung(), 60);
    EXPECT_EQ(FreeDosHandles(here + "Z.ZIP"), 15);
}

TEST(Targets, WildcardMatchingOnlyADirectoryOrAHiddenFileShowsNothing) {
    ShortTempDir dir;
    fs::create_directory(dir / "ONLY.ZIP");
    PutArchive(dir / ".secret.zip");
    SetModifiedTime(dir / ".secret.zip", 1000000000);
    WorkingDirectory inside(dir.Path());
    const std::vector<std::vector<ByteString>> runs = {
        {"*.ZIP"}, {"NOSUCH\\*.ZIP"}, {"*\\A.ZIP"}, {"*.ARC", "/R"}};
    for (const std::vector<ByteString>& arguments : runs) {
        SCOPED_TRACE(arguments[0]);
        EXPECT_EQ(LinesAfterBanner(arguments), std::vector<ByteString>{});
        EXPECT_EQ(BellsRung(), 0);
        EXPECT_EQ(CapturedExitCode(), 0);
    }
    EXPECT_EQ(ModifiedTime(dir / ".secret.zip"), 1000000000);
}

TEST(Targets, ArgumentsThatEachNameAnEntryAreEachTheirOwnTarget) {
    ShortTempDir dir;
    fs::create_directory(dir / "SUB");
    PutArchive(dir / "A.ZIP");
    PutArchive(dir / "b.zip");
    PutArchive(dir / "A B.ZIP");
    PutArchive(dir / "C B.ZIP");
    WriteFile(dir / "A", "not an archive");
    WriteFile(dir / "NOTES.ARC", "not an archive");
    WriteFile(dir / "OTHER.ARC", "not an archive");
    PutArchive(dir / "backup-2024.zip");
    WorkingDirectory inside(dir.Path());
    const ByteString here = dir.DosPath() + "\\";
    const ByteString pad(9, ' ');
    const std::vector<ByteString> noAction =
        Concat({"No action requested or indicated", ""}, UsageRows());
    struct Case {
        std::vector<ByteString> arguments;
        std::vector<ByteString> lines;
    };
    const Case cases[] = {
        // Host names as the shell hands them over.
        {{"A.ZIP", "b.zip"},
         {"Stamped " + here + "A.ZIP" + pad + Newest, "Stamped " + here + "B.ZIP" + pad + Newest}},
        {{"NOTES.ARC", "b.zip", "/R"},
         {"No entries in " + here + "NOTES.ARC", "Stamped " + here + "B.ZIP" + pad + Newest}},
        // A file whose name implies no job is passed over; with none left, nothing to do.
        {{"NOTES.ARC", "b.zip"}, {"Stamped " + here + "B.ZIP" + pad + Newest}},
        {{"NOTES.ARC", "OTHER.ARC"}, noAction},
        // So is a directory; a name without extension is that file, never NAME.ZIP; and the
        // arguments are the shell's list even where their joined text names a file.
        {{"A.ZIP", "SUB"}, {"Stamped " + here + "A.ZIP" + pad + Newest}},
        {{"SUB", "A.ZIP", "/R"}, {"Stamped " + here + "A.ZIP" + pad + Newest}},
        {{"A", "b.zip"}, {"Stamped " + here + "B.ZIP" + pad + Newest}},
        {{"A", "b.zip", "/R"},
         {"No entries in " + here + "A.", "Stamped " + here + "B.ZIP" + pad + Newest}},
        // The DOS way: not every argument names a host entry.
        {{"C", "b.zip"}, {"Stamped " + here + "C B.ZIP" + std::string(7, ' ') + Newest}},
        {{"A.ZIP", "missing.zip"}, {"Could not find " + here + "A.ZIP MISSING.ZIP"}},
        // One that does comes into the joined text by its DOS name.
        {{"missing", "backup-2024.zip"}, {"Could not find " + here + "MISSING BACKUP~1.ZIP"}},
        {{"a.zip", "B.ZIP"}, {"Could not find " + here + "A.ZIP B.ZIP"}},
        {{"A.ZIP", "/R"}, {"Stamped " + here + "A.ZIP" + pad + Newest}},
        // Options between the names apply to all of them.
        {{"b.zip", "/R", "NOTES.ARC"},
         {"Stamped " + here + "B.ZIP" + pad + Newest, "No entries in " + here + "NOTES.ARC"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0] + " " + c.arguments[1]);
        EXPECT_EQ(LinesAfterBanner(c.arguments), c.lines);
        EXPECT_EQ(CapturedExitCode(), 0);
    }
}

// A tree of every kind of place a walk meets: matches beside folders, a folder below a folder, a
// folder named like a match, which is walked and never redated.
struct SmallTree {
    ShortTempDir dir;
    ByteString here = dir.DosPath() + "\\";
    SmallTree() {
        fs::create_directories(dir / "SUB1" / "DEEP");
        fs::create_directories(dir / "SUB2");
        fs::create_directories(dir / "X.ZIP");
        for (const char* name : {"B.ZIP", "A.ZIP", "SUB1/F.ZIP", "SUB1/D.ZIP", "SUB1/A.ZIP",
                                 "SUB1/DEEP/E.ZIP", "SUB2/C.ZIP", "X.ZIP/G.ZIP"}) {
            PutArchive(dir / name);
        }
        WriteFile(dir / "NOTE.TXT", "not an archive");
    }
};

// The DOS view's current directory, and the host's working directory, where the run began.
void ExpectWhereItBegan(const ShortTempDir& dir) {
    EXPECT_EQ(CurrentDirectory(""), dir.DosPath().substr(2));
    EXPECT_EQ(fs::current_path(), dir.Path());
}

TEST(Tree, EachFoldersMatchesComeFirstThenItsFoldersDepthFirst) {
    SmallTree tree;
    WorkingDirectory inside(tree.dir.Path());
    const std::string& here = tree.here;
    struct Case {
        std::vector<ByteString> arguments;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {{"*.zip", "/s"},
         {StampedLine(here, "A.ZIP"), StampedLine(here, "B.ZIP"),
          StampedLine(here + "SUB1\\", "A.ZIP"), StampedLine(here + "SUB1\\", "D.ZIP"),
          StampedLine(here + "SUB1\\", "F.ZIP"), StampedLine(here + "SUB1\\DEEP\\", "E.ZIP"),
          StampedLine(here + "SUB2\\", "C.ZIP"), StampedLine(here + "X.ZIP\\", "G.ZIP")}},
        // A plain name, and the switch written as the others are: anywhere after the name, in
        // any case, with more letters after it, or right after the name.
        {{"a.zip", "/S"}, {StampedLine(here, "A.ZIP"), StampedLine(here + "SUB1\\", "A.ZIP")}},
        {{"a/sub"}, {StampedLine(here, "A.ZIP"), StampedLine(here + "SUB1\\", "A.ZIP")}},
        {{"c.zip", "/r", "/s"}, {StampedLine(here + "SUB2\\", "C.ZIP")}},
        // A folder named relatively, with "." and "..", is shown as it was named.
        {{"sub1\\*.zip", "/s"},
         {StampedLine("SUB1\\", "A.ZIP"), StampedLine("SUB1\\", "D.ZIP"),
          StampedLine("SUB1\\", "F.ZIP"), StampedLine("SUB1\\DEEP\\", "E.ZIP")}},
        {{"sub1\\..\\sub2\\*.zip", "/s"}, {StampedLine("SUB1\\..\\SUB2\\", "C.ZIP")}},
        {{".\\x.zip\\*.*", "/s", "/r"}, {StampedLine(".\\X.ZIP\\", "G.ZIP")}},
        {{here + "sub1\\deep\\*.zip", "/s"}, {StampedLine(here + "SUB1\\DEEP\\", "E.ZIP")}},
        // Nothing to find, or no folder to look in.
        {{"none.zip", "/s"}, {}},
        {{"none\\*.zip", "/s"}, {}},
        {{"note.txt\\*.zip", "/s"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        EXPECT_EQ(LinesAfterBanner(c.arguments),
                  std::vector<ByteString>(c.lines.begin(), c.lines.end()));
        EXPECT_EQ(BellsRung(), 0);
        ExpectWhereItBegan(tree.dir);
    }
}

// Ten folders deep, with long names: the deepest archive's DOS path is far past the 64
// characters a DOS name may have, and each archive is reached from its own folder.
TEST(Tree, ArchivesAreReachedWhateverTheDepth) {
    ShortTempDir dir;
    fs::path folder = dir.Path();
    std::vector<fs::path> archives;
    for (int depth = 1; depth <= 10; ++depth) {
        folder /= "folder with a long name " + std::to_string(depth);
        fs::create_directory(folder);
        archives.push_back(folder / "DEEP.ZIP");
        PutFixture("INFOZIP.ZIP", archives.back());
    }
    ASSERT_GT(dir.DosPath().size() + 10 * std::string("\\FOLDER~1").size(), 64u);
    WorkingDirectory inside(dir.Path());
    RunWhole({"deep.zip", "/s"});
    for (const fs::path& archive : archives) {
        EXPECT_NE(ModifiedTime(archive), OldStamp) << archive;
    }
    EXPECT_EQ(BellsRung(), 0);
    ExpectWhereItBegan(dir);
}

// A folder the search listed and that is gone when the walk comes to it gives nothing, and the
// walk goes on with the next.
TEST(Tree, AFolderRemovedMidWalkIsPassedOver) {
    SmallTree tree;
    WorkingDirectory inside(tree.dir.Path());
    PrepareRun({"*.zip", "/s"});
    ASSERT_EQ(DosFindFirst(tree.here + "*.*", 0x10, DirSearch()),
              0); // the folder's listing, read as the walk reads it
    fs::remove_all(tree.dir / "SUB1");
    StartRun();
    ChooseJobs();
    ComputeCurrentPath();
    ProcessTargets();
    const std::string& here = tree.here;
    EXPECT_EQ(Rows(19, 23),
              (std::vector<ByteString>{"", StampedLine(here, "A.ZIP"), StampedLine(here, "B.ZIP"),
                                       StampedLine(here + "SUB2\\", "C.ZIP"),
                                       StampedLine(here + "X.ZIP\\", "G.ZIP")}));
    ExpectWhereItBegan(tree.dir);
}

} // namespace
} // namespace korvane
