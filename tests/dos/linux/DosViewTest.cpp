// The DOS view of real directories: DOS names and aliases, resolution of typed names, kinds of
// entry outside the view, and the current directory.
#include "dos/DosView.h"

#include "dos/Dos.h"
#include "dos/DosViewReads.h"
#include "run/ProgramReset.h"
#include "support_lib/TestSupport.h"
#include "support_lib/linux/InChild.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace korvane {
namespace {

using test::ContentOf;
using test::DosPathOf;
using test::TempDir;
using test::WriteFile;

class DosViewTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetProgram(); }
    void TearDown() override { ResetProgram(); }

    // Every DOS name of the directory with the host file it opens, as a search lists them.
    std::map<std::string, std::string> Names() {
        std::map<std::string, std::string> names;
        std::string base = DosPathOf(dir.Path()) + "\\";
        for (std::int16_t s = DosFindFirst(base + "*.*", DosHidden); s == 0; s = DosFindNext()) {
            std::string name = DosCurrentSearchRecord()->name;
            names[name] = ContentOf(base + name);
        }
        return names;
    }

    // Files whose contents are their own host names.
    void MakeNamed(const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            WriteFile(dir / name, name);
        }
    }

    TempDir dir;
};

TEST_F(DosViewTest, ValidNamesAreKeptAndOthersGetStableAliases) {
    MakeNamed({"A.ZIP", "a.zip", "readme.txt", "backup-2024.zip", "backup-2025.zip", "BACKUP~1.ZIP",
               "archive.tar.gz", "no extension at all", ".hidden", "x.y.z.", "Lower.Zip"});
    std::map<std::string, std::string> expected = {
        {"A.ZIP", "A.ZIP"},
        {"A~1.ZIP", "a.zip"},
        {"README.TXT", "readme.txt"},
        {"BACKUP~1.ZIP", "BACKUP~1.ZIP"}, // a name of its own wins over an alias
        {"BACKUP~2.ZIP", "backup-2024.zip"},
        {"BACKUP~3.ZIP", "backup-2025.zip"},
        {"ARCHIV~1.GZ", "archive.tar.gz"},
        {"NOEXTE~1", "no extension at all"},
        {"~1.HID", ".hidden"},
        {"XYZ~1", "x.y.z."},
        {"LOWER.ZIP", "Lower.Zip"},
    };
    EXPECT_EQ(Names(), expected);
    ResetProgram(); // a later run names everything the same way
    EXPECT_EQ(Names(), expected);
}

TEST_F(DosViewTest, AliasNumbersGrowPastNineAndStayUnique) {
    std::vector<std::string> names;
    for (int i = 0; i < 12; ++i) {
        names.push_back("longname-" + std::to_string(100 + i) + ".zip");
    }
    MakeNamed(names);
    std::map<std::string, std::string> found = Names();
    ASSERT_EQ(found.size(), 12u);
    EXPECT_EQ(found["LONGNA~1.ZIP"], "longname-100.zip");
    EXPECT_EQ(found["LONGNA~9.ZIP"], "longname-108.zip");
    EXPECT_EQ(found["LONGN~10.ZIP"], "longname-109.zip");
    EXPECT_EQ(found["LONGN~12.ZIP"], "longname-111.zip");
}

TEST_F(DosViewTest, TypedNamesResolveByDosNameThenByHostNameInAnyCase) {
    MakeNamed({"A.ZIP", "a.zip", "backup-2024.zip", "Mixed.Case.Name.ZIP", "A  b.Zip"});
    std::string base = DosPathOf(dir.Path()) + "\\";
    const std::pair<std::string, std::string> cases[] = {
        {"a.zip", "A.ZIP"}, // the DOS name comes first
        {"A.ZIP", "A.ZIP"},
        {"a~1.zip", "a.zip"},
        {"BACKUP-2024.ZIP", "backup-2024.zip"},
        {"Backup-2024.Zip", "backup-2024.zip"},
        {"backup~1.zip", "backup-2024.zip"},
        {"mixed.case.name.zip", "Mixed.Case.Name.ZIP"},
        {"a  b.zip", "A  b.Zip"}, // as long as its DOS name, AB~1.ZIP, and not that name
        {"ab~1.zip", "A  b.Zip"},
        {"backup-2024", "#2"},
        {"BACKUP~2.ZIP", "#2"},
    };
    for (const auto& [typed, content] : cases) {
        EXPECT_EQ(ContentOf(base + typed), content) << typed;
    }
}

TEST_F(DosViewTest, PathsWalkDirectoriesDotsAndDrives) {
    std::filesystem::create_directories(dir / "Long Directory" / "deeper");
    WriteFile(dir / "Long Directory" / "deeper" / "f.txt", "deep");
    WriteFile(dir / "top.txt", "top");
    std::string base = DosPathOf(dir.Path());
    std::string noDrive = base.substr(2);
    const std::pair<std::string, std::string> cases[] = {
        {base + "\\LONGDI~1\\DEEPER\\F.TXT", "deep"},
        {base + "\\long directory\\Deeper\\f.txt", "deep"},
        {"c:" + noDrive + "\\.\\LONGDI~1\\..\\TOP.TXT", "top"},
        {noDrive + "\\LONGDI~1\\DEEPER\\..\\..\\TOP.TXT", "top"},
        {base + "\\MISSING\\F.TXT", "#3"},        // a directory that is not there
        {base + "\\LONGDI~1\\MISSING.TXT", "#2"}, // a file that is not there
        {base + "\\TOP.TXT\\F.TXT", "#3"},
        {base + "\\LONGDI~1\\\\DEEPER\\F.TXT", "#3"},
        {base + "\\LONG*\\DEEPER\\F.TXT", "#3"},
        {base + "\\LONGDI~1", "#5"},
        {base + "\\LONGDI~1\\", "#2"},
        {"A:" + noDrive + "\\TOP.TXT", "#3"},
        {std::string("C:\\..\\..") + noDrive + "\\TOP.TXT", "top"}, // ".." at the root stays there
        {base + "\\TOP.TXT" + std::string(1, '\0') + "junk", "top"},
    };
    for (const auto& [typed, content] : cases) {
        EXPECT_EQ(ContentOf(typed), content) << typed;
    }
}

TEST_F(DosViewTest, FifosSocketsAndDanglingLinksAreOutsideTheView) {
    ASSERT_EQ(mkfifo((dir / "pipe.zip").c_str(), 0644), 0);
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string socketPath = (dir / "sock.zip").string();
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    std::filesystem::create_symlink(dir / "nowhere", dir / "dangle.zip");
    std::filesystem::create_symlink("/dev/null", dir / "null.zip");
    WriteFile(dir / "real.zip", "real");
    std::filesystem::create_symlink(dir / "real.zip", dir / "link.zip");
    std::string base = DosPathOf(dir.Path()) + "\\";
    // A FIFO opened would block this process; it must be refused at once.
    EXPECT_EQ(ContentOf(base + "PIPE.ZIP"), "#2");
    EXPECT_EQ(ContentOf(base + "SOCK.ZIP"), "#2");
    EXPECT_EQ(ContentOf(base + "DANGLE.ZIP"), "#2");
    EXPECT_EQ(ContentOf(base + "NULL.ZIP"), "#2");
    EXPECT_EQ(ContentOf(base + "LINK.ZIP"), "real");
    std::map<std::string, std::string> expected = {{"LINK.ZIP", "real"}, {"REAL.ZIP", "real"}};
    EXPECT_EQ(Names(), expected);
    close(sock);
}

TEST_F(DosViewTest, CurrentDirectoryIsTheWorkingDirectoryInDosNames) {
    std::filesystem::create_directories(dir / "Some Long Name" / "sub");
    WriteFile(dir / "Some Long Name" / "sub" / "f.txt", "here");
    {
        test::WorkingDirectory cwd(dir / "Some Long Name" / "sub");
        ByteString path;
        ASSERT_EQ(DosCurrentDirectory(0, path), 0);
        EXPECT_EQ(path.find("\\SOMELO~1\\SUB"), path.size() - 13) << path;
        EXPECT_EQ(ContentOf("F.TXT"), "here");
        EXPECT_EQ(ContentOf("..\\SUB\\F.TXT"), "here");
        EXPECT_EQ(ContentOf("C:f.txt"), "here");
        EXPECT_EQ(ContentOf("\\F.TXT"), "#2");
        // The path it gives leads back to the same directory.
        EXPECT_EQ(ContentOf("C:\\" + path + "\\F.TXT"), "here");
        EXPECT_EQ(DosCurrentDirectory(3, path), 0);
        EXPECT_EQ(DosCurrentDirectory(1, path), 15);
    }
    test::WorkingDirectory root("/");
    ByteString path = "unchanged";
    ASSERT_EQ(DosCurrentDirectory(0, path), 0);
    EXPECT_EQ(path, "");
    EXPECT_EQ(DosCurrentDrive(), 2);
}

TEST_F(DosViewTest, RemovedWorkingDirectoryMakesRelativePathsFail) {
    // In a child, so this process's working directory is never lost.
    std::filesystem::create_directory(dir / "gone");
    WriteFile(dir / "kept.txt", "kept");
    const int failures = test::ExitStatusInChild([&] {
        int failures = 0;
        if (chdir((dir / "gone").c_str()) != 0 || rmdir((dir / "gone").c_str()) != 0) {
            return 100;
        }
        ResetProgram();
        ByteString path = "unchanged";
        failures += DosCurrentDirectory(0, path) != 3;
        failures += path != "unchanged";
        failures += ContentOf("KEPT.TXT") != "#3";
        failures += ContentOf("..\\KEPT.TXT") != "#3";
        failures += ContentOf("C:KEPT.TXT") != "#3";
        failures += DosFindFirst("*.*", 0) != 3;
        failures += ContentOf(DosPathOf(dir / "kept.txt")) != "kept";
        return failures;
    });
    EXPECT_EQ(failures, 0);
}

// What a search by a plain name reports: the DOS name found, or "#n".
// A typed name is found as the whole listing would find it, whether the listing was read or not:
// names that exist as typed, or in the spelling that decides, are found by name alone.
TEST_F(DosViewTest, ANameFoundWithoutTheListingIsTheOneTheListingGives) {
    // Made in byte order, so arrival and name give aliases the same order.
    MakeNamed({"A.ZIP", "a.zip", "b.zip", "Mixed.Zip", "mixed.zip", "ReadMe.txt",
               "Backup-2024-Final.zip", "backup-2024-final.zip", "noext", "NOEXT.ARC",
               "LONG NAME.TXT", "Long Name.txt", "NOTES.txt", "Notes.Txt", "Only-Mixed-Case.zip",
               "ZIPS", "Zips"});
    std::filesystem::create_directory(dir / "Sub Folder");
    WriteFile(dir / "Sub Folder" / "f.txt", "f");
    const std::string base = DosPathOf(dir.Path()) + "\\";
    const std::vector<test::TypedName> cases = {
        {"A.ZIP", "A.ZIP", "A.ZIP"},
        {"a.zip", "A.ZIP", "A.ZIP"},
        {"A~1.ZIP", "a.zip", "A~1.ZIP"},
        {"B.ZIP", "b.zip", "B.ZIP"},
        {"MIXED.ZIP", "mixed.zip", "MIXED.ZIP"}, // all lower case claims before mixed case
        {"MIXED~1.ZIP", "Mixed.Zip", "MIXED~1.ZIP"},
        {"readme.txt", "ReadMe.txt", "README.TXT"},
        {"ReadMe.txt", "ReadMe.txt", "README.TXT"},
        {"backup-2024-final.zip", "backup-2024-final.zip", "BACKUP~2.ZIP"},
        {"Backup-2024-Final.zip", "Backup-2024-Final.zip", "BACKUP~1.ZIP"},
        {"BACKUP-2024-FINAL.ZIP", "backup-2024-final.zip", "BACKUP~2.ZIP"}, // all lower case
        {"only-mixed-case.zip", "Only-Mixed-Case.zip", "ONLY-M~1.ZIP"},
        {"Long Name.txt", "Long Name.txt", "LONGNA~2.TXT"}, // a host name as typed comes first
        {"long name.txt", "LONG NAME.TXT", "LONGNA~1.TXT"},
        {"notes.txt", "NOTES.txt", "NOTES.TXT"}, // mixed case only: the first in byte order
        {"NOTES~1.TXT", "Notes.Txt", "NOTES~1.TXT"},
        {"NOEXT", "noext", "NOEXT"},
        {"noext.", "noext", "NOEXT"}, // DOS reads "NAME." as NAME without extension
        {"NOEXT.ARC", "NOEXT.ARC", "NOEXT.ARC"},
        {"zips", "ZIPS", "ZIPS"},
        {"ZIPS~1", "Zips", "ZIPS~1"},
        {"MISSING.ZIP", "#2", "#2"},
        {"SUBFOL~1\\F.TXT", "f", "F.TXT"},
        {"sub folder\\f.txt", "f", "F.TXT"},
        {"SUB FOLDER", "#5", "SUBFOL~1"},
        {".", "#5", "#2"},
    };
    test::ExpectTypedNames(base, cases, [this] { Names(); }); // the whole listing, read first
}

// The working directory is named as its parent's listing names it, without reading it when the
// name decides by itself.
TEST_F(DosViewTest, WorkingDirectoryIsNamedAsItsParentsListingNamesIt) {
    test::ShortTempDir dir; // its own DOS path can't change while other tests come and go
    for (const char* name : {"zips", "Zips", "ARCHIVE", "archives of 2019"}) {
        std::filesystem::create_directory(dir / name);
        WriteFile(dir / name / "here.txt", name);
    }
    const std::string parent = dir.DosPath().substr(3);
    const std::pair<std::string, std::string> cases[] = {{"zips", "ZIPS"},
                                                         {"Zips", "ZIPS~1"},
                                                         {"ARCHIVE", "ARCHIVE"},
                                                         {"archives of 2019", "ARCHIV~1"}};
    for (const auto& [host, dos] : cases) {
        SCOPED_TRACE(host);
        test::WorkingDirectory cwd(dir / host);
        ResetProgram();
        ByteString path;
        ASSERT_EQ(DosCurrentDirectory(0, path), 0);
        EXPECT_EQ(path, parent + "\\" + dos);
        EXPECT_EQ(ContentOf("C:\\" + path + "\\HERE.TXT"), host);
    }
}

TEST_F(DosViewTest, FilesMadeAfterAListingWasReadAreStillFound) {
    std::string base = DosPathOf(dir.Path()) + "\\";
    EXPECT_EQ(ContentOf(base + "LATE.TXT"), "#2");
    WriteFile(dir / "late.txt", "late");
    EXPECT_EQ(ContentOf(base + "LATE.TXT"), "late");
}

TEST_F(DosViewTest, AnEntryFoundByNameIsFoundAgainWithoutTheListing) {
    MakeNamed({"ONE.ZIP", "Long Name.txt"});
    std::uint32_t number = ListingOf(dir.Path().string());
    for (const char* typed : {"ONE.ZIP", "Long Name.txt"}) {
        const long first = FindEntry(number, typed);
        ASSERT_GE(first, 0) << typed;
        // Found again by its DOS name or its host name among the entries found so far.
        EXPECT_EQ(FindEntry(number, typed), first) << typed;
        EXPECT_FALSE(ListingByNumber(number)->whole) << typed;
    }
    EXPECT_EQ(ListingByNumber(number)->entries.size(), 2U);
}

} // namespace
} // namespace korvane
