// Host paths given on the command line, as this host writes them, and the DOS paths they are
// handed on as: each entry by the name the DOS view gives it, relative paths kept relative.
#include "dos/Dos.h"
#include "dos/DosArguments.h"
#include "run/ProgramReset.h"
#include "support_lib/TestSupport.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <tuple>

namespace korvane {
namespace {

using test::ShortTempDir;
using test::WriteFile;

namespace fs = std::filesystem;

class HostPathNamesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(dir / "sub" / "Deeper Folder");
        fs::create_directories(dir / "elsewhere" / "inner");
        WriteFile(dir / "a.zip", "a");
        WriteFile(dir / "sub" / "b.zip", "b");
        WriteFile(dir / "sub" / "Deeper Folder" / "backup-2019-final.zip", "c");
        WriteFile(dir / "elsewhere" / "e.zip", "e");
        fs::create_directory_symlink(dir / "elsewhere" / "inner", dir / "link");
        fs::create_symlink(dir / "nowhere", dir / "dangling.zip");
        ASSERT_EQ(mkfifo((dir / "pipe.zip").c_str(), 0644), 0);
        ASSERT_EQ(mkfifo((dir / "C:\\ELSE\\*.ZIP").c_str(), 0644),
                  0); // a name that reads as a path
        ResetProgram();
    }
    void TearDown() override { ResetProgram(); }

    ShortTempDir dir;
};

TEST_F(HostPathNamesTest, HostPathsBecomeTheirDosPaths) {
    test::WorkingDirectory inside(dir.Path());
    const std::string at = dir.DosPath();
    const std::pair<std::string, std::string> cases[] = {
        {"./a.zip", "A.ZIP"},
        {"sub/b.zip", "SUB\\B.ZIP"},
        {"sub//./b.zip", "SUB\\B.ZIP"},
        {"sub/../a.zip", "A.ZIP"},
        {"sub/Deeper Folder/backup-2019-final.zip", "SUB\\DEEPER~1\\BACKUP~1.ZIP"},
        {dir.Path().string() + "/sub/b.zip", at + "\\SUB\\B.ZIP"},
        {"/" + dir.Path().string() + "/../" + dir.Path().filename().string() + "/a.zip",
         at + "\\A.ZIP"},
        // A step up from a link is taken where the link leads, as the host takes it.
        {"link/../e.zip", at + "\\ELSEWH~1\\E.ZIP"},
        {"link/", "LINK"},
        {"./", "."},
        {"sub/..", "."},
        {"../" + dir.Path().filename().string() + "/a.zip",
         "..\\" + at.substr(at.rfind('\\') + 1) + "\\A.ZIP"},
        {"/", "C:\\"},
        // Outside the view: the name a file of its name would have, never its host name.
        {"./pipe.zip", "PIPE.ZIP"},
        {"./C:\\ELSE\\*.ZIP", "CELSE~1.ZIP"},
        // Not host paths: options, names without "/", and paths that name nothing.
        {"/R", "/R"},
        {"/t", "/t"},
        {"a.zip", "a.zip"},
        {"sub\\b.zip", "sub\\b.zip"},
        {"./missing.zip", "./missing.zip"},
        {"./dangling.zip", "./dangling.zip"},
        {"a.zip/r", "a.zip/r"},
    };
    for (const auto& [argument, dos] : cases) {
        EXPECT_EQ(DosFormOfArgument(argument), dos) << argument;
    }
}

TEST_F(HostPathNamesTest, ArgumentsReadAsHostPathsSayWhatTheyName) {
    test::WorkingDirectory inside(dir.Path());
    using enum HostEntryNamed;
    const std::tuple<std::string, HostEntryNamed, std::string> cases[] = {
        {"a.zip", File, "A.ZIP"},
        {"./a.zip", File, "A.ZIP"},
        {"sub/b.zip", File, "SUB\\B.ZIP"},
        {"sub", Directory, "SUB"},
        {"link/", Directory, "LINK"},
        // Outside the view, by the name a file of its name would have.
        {"pipe.zip", Outside, "PIPE.ZIP"},
        {"C:\\ELSE\\*.ZIP", Outside, "CELSE~1.ZIP"},
        {"missing.zip", Nothing, "#"},
        {"dangling.zip", Nothing, "#"},
        {"/R", Nothing, "#"},
        {"", Nothing, "#"},
    };
    for (const auto& [argument, named, dos] : cases) {
        ByteString dosPath = "#";
        EXPECT_EQ(DosPathOfHostEntry(argument, dosPath), named) << argument;
        EXPECT_EQ(dosPath, dos) << argument;
    }
}

// Names that need the directory's other names: a name of its own that an alias must pass over,
// case variants, and more than nine entries sharing a stem; each as the whole listing names it.
TEST_F(HostPathNamesTest, NamesThatDependOnOtherEntriesAreTheListingsNames) {
    fs::create_directory(dir / "many");
    for (int i = 0; i < 12; ++i) {
        WriteFile(dir / "many" / ("longname-" + std::to_string(100 + i) + ".zip"), "x");
    }
    for (const char* name :
         {"ABCD~1.ZIP", "ab cd.zip", "Case.Zip", "case.zip", "CASE2.ZIP", "case2.zip"}) {
        WriteFile(dir / "many" / name, name);
    }
    test::WorkingDirectory inside(dir / "many");
    const std::pair<std::string, std::string> cases[] = {
        {"./longname-100.zip", "LONGNA~1.ZIP"},
        {"./longname-111.zip", "LONGN~12.ZIP"},
        {"./ab cd.zip", "ABCD~2.ZIP"},
        {"./Case.Zip", "CASE~1.ZIP"},
        {"./case.zip", "CASE.ZIP"},
        {"./case2.zip", "CASE2~1.ZIP"},
        {"./CASE2.ZIP", "CASE2.ZIP"},
    };
    for (const auto& [argument, dos] : cases) {
        ResetProgram();
        EXPECT_EQ(DosFormOfArgument(argument), dos) << argument;
        ResetProgram();
        DosFindFirst("*.*", 0); // the whole listing first
        EXPECT_EQ(DosFormOfArgument(argument), dos) << argument;
    }
}

// A host name means that entry alone: one outside the view is not taken for the file that has its
// name in another case, whether the whole listing was read or not.
TEST_F(HostPathNamesTest, AHostNameOutsideTheViewIsNotItsCaseVariant) {
    fs::create_directory(dir / "variants");
    ASSERT_EQ(mkfifo((dir / "variants" / "pipe.zip").c_str(), 0644), 0);
    WriteFile(dir / "variants" / "PIPE.ZIP", "file");
    test::WorkingDirectory inside(dir.Path());
    for (const bool listedFirst : {false, true}) {
        SCOPED_TRACE(listedFirst);
        ResetProgram();
        if (listedFirst) {
            DosFindFirst("VARIANTS\\*.*", 0);
        }
        ByteString dosPath;
        EXPECT_EQ(DosPathOfHostEntry("variants/pipe.zip", dosPath), HostEntryNamed::Outside);
        EXPECT_EQ(DosPathOfHostEntry("variants/PIPE.ZIP", dosPath), HostEntryNamed::File);
        EXPECT_EQ(dosPath, "VARIANTS\\PIPE.ZIP");
    }
}

// Past nine, stems that read the same share one count by arrival: an entry's number then depends
// on another stem's entries, and only the whole listing can give it.
TEST_F(HostPathNamesTest, NumbersPastNineSharedWithAnotherStemAreTheListingsNumbers) {
    fs::create_directory(dir / "cross");
    for (const char* stem : {"longxb-", "longxa-"}) { // the second stem's files come later
        for (int i = 0; i < 12; ++i) {
            WriteFile(dir / "cross" / (stem + std::to_string(100 + i) + ".zip"), "x");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    test::WorkingDirectory inside(dir / "cross");
    const std::pair<std::string, std::string> cases[] = {
        {"./longxa-100.zip", "LONGXA~1.ZIP"},
        {"./longxb-111.zip", "LONGX~12.ZIP"},
        {"./longxa-109.zip", "LONGX~13.ZIP"},
        {"./longxa-111.zip", "LONGX~15.ZIP"},
    };
    for (const auto& [argument, dos] : cases) {
        ResetProgram();
        EXPECT_EQ(DosFormOfArgument(argument), dos) << argument;
    }
}

// The DOS path is found again as the same file, by name alone or with the listing.
// The entry an argument names is the view's entry from then on, as the view's own look by its name
// would have found it: a folder link stays a link, never made current by its name, however the
// argument was written; a name the host keeps out of sight stays hidden; a folder on the way that
// has the name of the file it holds stays a folder.
TEST_F(HostPathNamesTest, AnEntryNamedByAnArgumentIsTheEntryALookByNameFinds) {
    WriteFile(dir / ".kept.zip", "k");
    fs::create_directory(dir / "same");
    WriteFile(dir / "same" / "same", "s");
    test::WorkingDirectory inside(dir.Path());
    {
        const ByteString dos = DosFormOfArgument("same/same");
        EXPECT_EQ(dos, "SAME\\SAME");
        std::int16_t handle = -1;
        EXPECT_EQ(DosOpen(dos, 0, handle), 0) << dos;
        DosClose(handle);
    }
    for (const char* argument : {"link", "./link", "link/", "link//"}) {
        ResetProgram();
        ByteString dosPath;
        ASSERT_EQ(DosPathOfHostEntry(argument, dosPath), HostEntryNamed::Directory) << argument;
        EXPECT_EQ(DosSetCurrentDirectory(dosPath), DosPathNotFound) << argument;
    }
    ResetProgram();
    ByteString dosPath;
    ASSERT_EQ(DosPathOfHostEntry("./sub", dosPath), HostEntryNamed::Directory);
    EXPECT_EQ(DosSetCurrentDirectory(dosPath), 0);
    ResetProgram();
    ASSERT_EQ(DosPathOfHostEntry("./.kept.zip", dosPath), HostEntryNamed::File);
    DosSearchRecord found{};
    EXPECT_EQ(DosFindFirst(dosPath, 0, found), DosFileNotFound);
    ASSERT_EQ(DosFindFirst(dosPath, DosHidden, found), 0);
    EXPECT_EQ(found.attribute & DosHidden, DosHidden);
}

TEST_F(HostPathNamesTest, TheDosPathLeadsBackToTheHostFile) {
    test::WorkingDirectory inside(dir.Path());
    for (const char* argument :
         {"./a.zip", "sub/Deeper Folder/backup-2019-final.zip", "link/../e.zip"}) {
        const ByteString dos = DosFormOfArgument(argument);
        std::int16_t handle = -1;
        ASSERT_EQ(DosOpen(dos, 0, handle), 0) << dos;
        char byte = 0;
        std::uint16_t read = 0;
        DosRead(handle, reinterpret_cast<std::uint8_t*>(&byte), 1, read);
        DosClose(handle);
        EXPECT_EQ(std::string(1, byte), test::ReadFile(argument)) << argument;
    }
}

} // namespace
} // namespace korvane
