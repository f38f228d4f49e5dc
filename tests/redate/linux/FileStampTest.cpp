/*
 * Checks that SetFileStamp turns a time text and a date text into a file's last-write time, and
 * that a refused call changes nothing. The fixture gives each test a file with a known stamp in a
 * fixed time zone and date order. Tests stamp it through its DOS path and read the result back
 * with LocalStamp. TearDown then compares the bytes, so stamping may change only the time.
 */
#include "redate/FileStamp.h"

#include "StampFixtures.h"
#include "dos/Dos.h"
#include "run/ProgramReset.h"
#include "support_lib/MadeLocales.h"

#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace korvane {
namespace {

namespace fs = std::filesystem;
using namespace korvane::test;

const std::string Contents = "PK\x03\x04 not touched \x00\xff bytes";

// A file stamped 1990-07-04 10:20:30 local time, an even second the host can keep.
class FileStampTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetProgram();
        WriteFile(path, Contents);
        SetModifiedTime(path, LocalSeconds(1990, 7, 4, 10, 20, 30));
    }
    void TearDown() override { EXPECT_EQ(ReadFile(path), Contents) << "the bytes changed"; }

    ScopedEnvironment zone{"TZ", "CET-1CEST,M3.5.0,M10.5.0/3"};
    ScopedLocale locale{"C"}; // month first, on every host
    // Members are built in the order declared: the directory before the path in it, and the path
    // before the DOS name made from it.
    TempDir dir;
    fs::path path = dir / "STAMPED.ZIP";
    std::string name = DosPathOf(path);
};

TEST_F(FileStampTest, EachTextSetsItsHalfInEveryTimeZone) {
    struct Case {
        ByteString time, date;
        std::string stamp;
    };
    for (const std::string& tz : TestTimeZones()) {
        ScopedEnvironment inZone("TZ", tz);
        // Seconds are kept in steps of two, so 45 becomes 44 and 59 becomes 58. An empty text
        // keeps its half of the old stamp: 1-1-80 alone gives 1980-01-01 10:20:30.
        for (const Case& c : {
                 Case{"12:30:45", "12-31-91", "1991-12-31 12:30:44"},
                 Case{"23:59:59", "6/15/1991", "1991-06-15 23:59:58"}, // summer time
                 Case{"7.5", "2.29.2024", "2024-02-29 07:05:00"},
                 Case{"", "1-1-80", "1980-01-01 10:20:30"}, // the time is kept
                 Case{"0:0:2", "", "1990-07-04 00:00:02"},  // the date is kept
                 Case{"", "", "1990-07-04 10:20:30"},       // both kept, set all the same
             }) {
            // Set again for each case, since kept halves come from it, and after the zone, since
            // the same local time is another moment in each zone.
            SetModifiedTime(path, LocalSeconds(1990, 7, 4, 10, 20, 30));
            EXPECT_TRUE(SetFileStamp(name, c.time, c.date)) << tz << " " << c.time << " " << c.date;
            EXPECT_EQ(LocalStamp(path), c.stamp) << tz << " " << c.time << " " << c.date;
        }
    }
}

TEST_F(FileStampTest, ARefusedTextLeavesTheWholeStamp) {
    struct Case {
        ByteString time, date;
    };
    // Both texts must be accepted before anything is written: the good time 12:30 beside the
    // impossible 2-30-91 must not reach the file. One blank after the date is enough to refuse it.
    for (const Case& c : {Case{"24:00", "12-31-91"}, Case{"12:", ""}, Case{"12:30", "2-30-91"},
                          Case{"", "12-31-91 "}, Case{"12:30", "1-1-2100"}}) {
        EXPECT_FALSE(SetFileStamp(name, c.time, c.date)) << c.time << " " << c.date;
        EXPECT_EQ(LocalStamp(path), "1990-07-04 10:20:30") << c.time << " " << c.date;
    }
}

// The clock the program reads: std::time() may lag it by a tick and see an earlier second.
std::int64_t SystemSeconds() {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec;
}

TEST_F(FileStampTest, StarIsThePresentMoment) {
    std::int64_t before = SystemSeconds();
    ASSERT_TRUE(SetFileStamp(name, "*", "*"));
    std::int64_t after = SystemSeconds();
    std::int64_t stamped = ModifiedTime(path);
    EXPECT_GE(stamped, before - 1); // an odd second is kept as the even one below
    EXPECT_LE(stamped, after);
    // The character codes of the digits start at 48 for '0', so the code is even just when the
    // digit is.
    EXPECT_EQ(LocalStamp(path).back() % 2, 0);
}

TEST_F(FileStampTest, DateTextsAreReadInTheHostsOrder) {
    MadeLocales made({{"en_US.UTF-8"}, {"en_GB.UTF-8"}, {"de_DE.UTF-8"}, {"sv_SE.UTF-8"}});
    if (!made.Problem().empty()) {
        GTEST_SKIP() << made.Problem();
    }
    struct Case {
        std::string locale;
        ByteString date;
        std::string stamp; // empty: refused
    };
    // A date read in the wrong order shows up as a refusal: 31.12.91 has month 31 when the month
    // comes first, and so has 12-31-91 when the day does.
    for (const Case& c : {
             Case{"en_US.UTF-8", "12-31-1991", "1991-12-31 01:02:04"},
             Case{"en_US.UTF-8", "31.12.91", ""},
             Case{"en_GB.UTF-8", "31.12.91", "1991-12-31 01:02:04"},
             Case{"de_DE.UTF-8", "31-12-1991", "1991-12-31 01:02:04"},
             Case{"de_DE.UTF-8", "12-31-91", ""},
             Case{"sv_SE.UTF-8", "1991-12-31", "1991-12-31 01:02:04"},
             Case{"sv_SE.UTF-8", "91/12/31", "1991-12-31 01:02:04"},
             Case{"sv_SE.UTF-8", "12-31-91", ""},
         }) {
        ScopedLocale host(c.locale);
        SetModifiedTime(path, LocalSeconds(1990, 7, 4, 10, 20, 30));
        EXPECT_EQ(SetFileStamp(name, "1:02:04", c.date), !c.stamp.empty())
            << c.locale << " " << c.date;
        EXPECT_EQ(LocalStamp(path), c.stamp.empty() ? "1990-07-04 10:20:30" : c.stamp)
            << c.locale << " " << c.date;
    }
}

// Directories of up to eight characters that make a file's DOS path exactly length long.
fs::path PathOfLength(const fs::path& base, std::size_t length, const std::string& file) {
    fs::path path = base;
    // Each directory adds its name and a "\": 2 to 9 characters.
    std::size_t room = length - DosPathOf(base).size() - 1 - file.size();
    while (room > 0) {
        // Room for 10 is split into 5 and 5, since a full directory would take 9 and leave 1, too
        // little for a name and its "\". Room for 20 goes as 9, 9 and 2: names of 8, 8 and 1.
        std::size_t part = room <= 9 ? room - 1 : (room == 10 ? 4 : 8);
        path /= std::string(part, 'D');
        room -= part + 1;
    }
    fs::create_directories(path);
    return path / file;
}

TEST_F(FileStampTest, NamesUpTo64CharactersAreUsed) {
    if (DosPathOf(dir.Path()).size() + 1 + 6 > 64) {
        GTEST_SKIP() << "the temporary folder's DOS path leaves no room below 64 characters: "
                     << DosPathOf(dir.Path());
    }
    fs::path at64 = PathOfLength(dir.Path(), 64, "A.ZIP");
    // One more character in the same directory, so length is what separates the accepted path from
    // the refused one.
    fs::path at65 = at64.parent_path() / "AB.ZIP";
    ASSERT_EQ(DosPathOf(at64).size(), 64u);
    ASSERT_EQ(DosPathOf(at65).size(), 65u);
    for (const fs::path& file : {at64, at65}) {
        WriteFile(file, Contents);
        SetModifiedTime(file, LocalSeconds(1990, 7, 4, 10, 20, 30));
    }
    EXPECT_TRUE(SetFileStamp(DosPathOf(at64), "12:00", "1-2-92"));
    EXPECT_EQ(LocalStamp(at64), "1992-01-02 12:00:00");
    EXPECT_FALSE(SetFileStamp(DosPathOf(at65), "12:00", "1-2-92"));
    EXPECT_EQ(LocalStamp(at65), "1990-07-04 10:20:30");
    EXPECT_FALSE(SetFileStamp("", "12:00", "1-2-92"));
}

TEST_F(FileStampTest, AReadOnlyOrMissingFileKeepsItsStamp) {
    // The read bits stay because TearDown still has to read the bytes.
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_FALSE(SetFileStamp(name, "12:00", "1-2-92"));
    EXPECT_EQ(LocalStamp(path), "1990-07-04 10:20:30");
    EXPECT_FALSE(SetFileStamp(DosPathOf(dir / "MISSING.ZIP"), "12:00", "1-2-92"));
    EXPECT_FALSE(fs::exists(dir / "MISSING.ZIP"));
}

} // namespace
} // namespace korvane
