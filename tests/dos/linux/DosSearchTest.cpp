// Find first and find next over real directories: wildcards in 8.3 places, the attribute mask,
// failures, and search records that keep their searches apart.
#include "dos/Dos.h"
#include "run/ProgramReset.h"
#include "support_lib/DosStamps.h"
#include "support_lib/TestSupport.h"
#include "support_lib/linux/InChild.h"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace korvane {
namespace {

using test::DosPathOf;
using test::TempDir;
using test::WriteFile;

class DosSearchTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetProgram(); }
    void TearDown() override { ResetProgram(); }

    std::string Base() const { return DosPathOf(dir.Path()) + "\\"; }

    // The names a whole search finds, joined by blanks; or "#n" when find first fails.
    static std::string Search(const std::string& pattern, std::uint8_t mask) {
        std::int16_t status = DosFindFirst(pattern, mask);
        if (status != 0) {
            return "#" + std::to_string(status);
        }
        std::string names;
        while (status == 0) {
            names += (names.empty() ? "" : " ") + std::string(DosCurrentSearchRecord()->name);
            status = DosFindNext();
        }
        EXPECT_EQ(status, 18);
        return names;
    }

    TempDir dir;
};

TEST_F(DosSearchTest, WildcardsMatchInEightThreePlaces) {
    for (const char* name : {"A.ZIP", "AB.ZIP", "ABC.ZIP", "ABCD.ZIP", "README", "X.Z", "B.ARC",
                             "backup-2024.zip", "noext", "A"}) {
        WriteFile(dir / name, "x");
    }
    const std::pair<std::string, std::string> cases[] = {
        {"*.ZIP", "A.ZIP AB.ZIP ABC.ZIP ABCD.ZIP BACKUP~1.ZIP"},
        {"*.zip", "A.ZIP AB.ZIP ABC.ZIP ABCD.ZIP BACKUP~1.ZIP"},
        {"*", "A README NOEXT"},
        // In the byte order of host names: upper case before lower case.
        {"*.*", "A A.ZIP AB.ZIP ABC.ZIP ABCD.ZIP B.ARC README X.Z BACKUP~1.ZIP NOEXT"},
        {"A?.ZIP", "A.ZIP AB.ZIP"},
        {"???.*", "A A.ZIP AB.ZIP ABC.ZIP B.ARC X.Z"},
        {"*.Z?", "X.Z"},
        {"?.*", "A A.ZIP B.ARC X.Z"},
        {"A*.ZIPPER", "A.ZIP AB.ZIP ABC.ZIP ABCD.ZIP"}, // places past three do not count
        {"*.EXE", "#2"},
    };
    for (const auto& [pattern, found] : cases) {
        EXPECT_EQ(Search(Base() + pattern, 0), found) << pattern;
    }
}

TEST_F(DosSearchTest, AttributeMaskChoosesHiddenFilesAndDirectories) {
    WriteFile(dir / "plain.zip", "x");
    WriteFile(dir / "locked.zip", "x");
    chmod((dir / "locked.zip").c_str(), 0444);
    WriteFile(dir / ".secret.zip", "x");
    std::filesystem::create_directory(dir / "sub.zip");
    std::filesystem::create_directory(dir / ".hid");
    const struct {
        std::uint8_t mask;
        std::string found;
    } cases[] = {
        {0, "LOCKED.ZIP PLAIN.ZIP"},
        {DosReadOnly | DosArchive | DosSystem, "LOCKED.ZIP PLAIN.ZIP"},
        {DosHidden, "SECRET~1.ZIP LOCKED.ZIP PLAIN.ZIP"},
        {DosDirectory, "LOCKED.ZIP PLAIN.ZIP SUB.ZIP"},
        {DosDirectory | DosHidden, "~1.HID SECRET~1.ZIP LOCKED.ZIP PLAIN.ZIP SUB.ZIP"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Search(Base() + "*.*", c.mask), c.found) << int(c.mask);
    }
}

TEST_F(DosSearchTest, RecordHoldsTheFoundEntrysAttributeStampSizeAndName) {
    WriteFile(dir / "locked.zip", std::string(1234, 'z'));
    chmod((dir / "locked.zip").c_str(), 0444);
    std::filesystem::create_directory(dir / "Sub");
    test::ScopedEnvironment zone("TZ", "UTC0");
    test::SetModifiedTime(dir / "locked.zip", 1625135445); // 2021-07-01 10:30:45
    ASSERT_EQ(DosFindFirst(Base() + "LOCKED.ZIP", 0), 0);
    const DosSearchRecord& record = *DosCurrentSearchRecord();
    EXPECT_EQ(record.attribute, DosReadOnly | DosArchive);
    // Copied out first: the record is packed, and its fields may sit unaligned.
    std::uint32_t size = record.size;
    int date = record.date, time = record.time;
    EXPECT_EQ(size, 1234u);
    EXPECT_EQ(date, test::PackDate(2021, 7, 1));
    EXPECT_EQ(time, test::PackTime(10, 30, 44));
    EXPECT_STREQ(record.name, "LOCKED.ZIP");
    ASSERT_EQ(DosFindFirst(Base() + "SUB", DosDirectory), 0);
    EXPECT_EQ(DosCurrentSearchRecord()->attribute, DosDirectory);
    EXPECT_EQ(DosFindNext(), 18);
}

TEST_F(DosSearchTest, TypedLongNamesAreFoundAsPathsNameThem) {
    WriteFile(dir / "backup-2024.zip", "x");
    WriteFile(dir / ".Hidden-Long.zip", "x");
    const struct {
        std::string typed;
        std::uint8_t mask;
        std::string found;
    } cases[] = {
        {"backup-2024.zip", 0, "BACKUP~1.ZIP"},     {"BACKUP-2024.ZIP", 0x27, "BACKUP~1.ZIP"},
        {"backup~1.zip", 0, "BACKUP~1.ZIP"},        {".hidden-long.zip", 0, "#2"},
        {".hidden-long.zip", 0x27, "HIDDEN~1.ZIP"}, {"backup-2025.zip", 0x27, "#2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Search(Base() + c.typed, c.mask), c.found) << c.typed;
    }
}

TEST_F(DosSearchTest, FailuresTellAMissingPathFromAMissingFile) {
    std::filesystem::create_directory(dir / "sub");
    WriteFile(dir / "sub" / "a.zip", "x");
    const std::pair<std::string, std::string> cases[] = {
        {"SUB\\*.ARC", "#2"},
        {"SUB\\B.ZIP", "#2"},
        {"NOPE\\*.*", "#3"},
        {"S*\\*.*", "#3"},
        {"SU?\\A.ZIP", "#3"},
        {"SUB\\A.ZIP\\*.*", "#3"},
        {"SUB\\..\\SUB\\*.*", "A.ZIP"},
    };
    for (const auto& [pattern, found] : cases) {
        EXPECT_EQ(Search(Base() + pattern, 0), found) << pattern;
    }
    EXPECT_EQ(Search("Q:\\*.*", 0), "#3");
}

// A search that opened the FIFO would wait there for a writer that never comes: the searches run
// in a child with a deadline, so such a wait fails the test instead of hanging it.
TEST_F(DosSearchTest, FifoIsNeitherMatchedNorWaitedFor) {
    ASSERT_EQ(mkfifo((dir / "pipe.zip").c_str(), 0644), 0);
    WriteFile(dir / "real.zip", "x");
    const int wrong = test::ExitStatusInChild(
        [&] {
            return (Search(Base() + "*.ZIP", 0x27) != "REAL.ZIP") +
                   (Search(Base() + "PIPE.ZIP", 0x27) != "#2") * 2;
        },
        std::chrono::seconds(5));
    EXPECT_NE(wrong, test::ChildHung) << "a search waited on the FIFO";
    EXPECT_EQ(wrong, 0) << "1: the wildcard search, 2: the search by name";
    // The watchdog itself: an open that waits on the FIFO is caught, not waited for.
    const std::string fifo = (dir / "pipe.zip").string();
    EXPECT_EQ(test::ExitStatusInChild([&] { return open(fifo.c_str(), O_RDONLY) < 0; },
                                      std::chrono::milliseconds(200)),
              test::ChildHung);
}

// A name looked up between the steps of a search is found as itself, whichever entry the search
// found last and in whichever folder.
TEST_F(DosSearchTest, ANameLookedUpAfterASearchFindsItsOwnEntry) {
    WriteFile(dir / "A.ZIP", "a");
    WriteFile(dir / "B.ZIP", "bb");
    WriteFile(dir / "C.ZIP", "ccc");
    TempDir other;
    WriteFile(other / "B.ZIP", "other b");
    DosSearchRecord search{}, look{};
    // The name and size a look at a path reports, or "#n" when it fails.
    const auto lookAt = [&](const std::string& path) {
        DosSetCurrentSearchRecord(&look);
        const std::int16_t status = DosFindFirst(path, 0);
        return status == 0 ? std::string(look.name) + " " + std::to_string(look.size)
                           : "#" + std::to_string(status);
    };
    const auto next = [&] {
        DosSetCurrentSearchRecord(&search);
        return DosFindNext() == 0 ? std::string(search.name) : "";
    };
    DosSetCurrentSearchRecord(&search);
    ASSERT_EQ(DosFindFirst(Base() + "*.ZIP", 0), 0);
    EXPECT_EQ(lookAt(Base() + "A.ZIP"), "A.ZIP 1");
    ASSERT_EQ(next(), "B.ZIP");
    EXPECT_EQ(lookAt(Base() + "C.ZIP"), "C.ZIP 3");
    EXPECT_EQ(lookAt(Base() + "B.ZIP"), "B.ZIP 2");
    EXPECT_EQ(lookAt(Base() + "D.ZIP"), "#2");
    DosSetCurrentSearchRecord(&search);
    ASSERT_EQ(DosFindFirst(DosPathOf(other.Path()) + "\\*.ZIP", 0), 0);
    EXPECT_EQ(lookAt(Base() + "A.ZIP"), "A.ZIP 1");
    EXPECT_EQ(lookAt(DosPathOf(other.Path()) + "\\B.ZIP"), "B.ZIP 7");
}

TEST_F(DosSearchTest, EachRecordKeepsItsOwnSearch) {
    for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP", "X.ARC", "Y.ARC"}) {
        WriteFile(dir / name, "x");
    }
    DosSearchRecord zips{}, arcs{};
    DosSetCurrentSearchRecord(&zips);
    ASSERT_EQ(DosFindFirst(Base() + "*.ZIP", 0), 0);
    DosSetCurrentSearchRecord(&arcs);
    ASSERT_EQ(DosFindFirst(Base() + "*.ARC", 0), 0);
    EXPECT_STREQ(arcs.name, "X.ARC");
    DosSetCurrentSearchRecord(&zips);
    EXPECT_EQ(DosCurrentSearchRecord(), &zips);
    ASSERT_EQ(DosFindNext(), 0);
    EXPECT_STREQ(zips.name, "B.ZIP");
    DosSetCurrentSearchRecord(&arcs);
    ASSERT_EQ(DosFindNext(), 0);
    EXPECT_STREQ(arcs.name, "Y.ARC");
    // A copied record continues the same search: it holds numbers, not pointers.
    DosSearchRecord copy = zips;
    DosSetCurrentSearchRecord(&copy);
    ASSERT_EQ(DosFindNext(), 0);
    EXPECT_STREQ(copy.name, "C.ZIP");
    // A record from before a reset, or one never started, continues nothing.
    ResetProgram();
    DosSetCurrentSearchRecord(&zips);
    EXPECT_EQ(DosFindNext(), 18);
    DosSearchRecord fresh{};
    DosSetCurrentSearchRecord(&fresh);
    EXPECT_EQ(DosFindNext(), 18);
    DosSetCurrentSearchRecord(nullptr);
    EXPECT_NE(DosCurrentSearchRecord(), nullptr);
}

} // namespace
} // namespace korvane
