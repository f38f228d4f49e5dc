/*
 * Checks that an archive takes the date and time of its newest entry as its own stamp, and that
 * the line shown and the bell agree with what happened to the file. Most tests build an archive
 * with chosen entry dates, give it the old stamp, run RedateArchive through the fixture and then
 * look at three things: the file's stamp, its bytes and the screen. The newest message stands on
 * row 23 and pushes the one before it up to row 22. One test takes the redater's steps singly, to
 * change the directory between them.
 */
#include "redate/Redate.h"

#include "StampFixtures.h"
#include "archive/ArchiveBytes.h"
#include "archive/ArchiveReader.h"
#include "dos/Dos.h"
#include "dos/Files.h"
#include "host/Terminal.h"
#include "redate/FileStamp.h"
#include "run/ProgramReset.h"
#include "support/Text.h"
#include "support_lib/MadeLocales.h"
#include "support_lib/RunHarness.h"

#include <filesystem>
#include <grp.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace korvane {
namespace {

namespace fs = std::filesystem;
using namespace korvane::test;

// The stamp every archive has before it is redated: an even second the host can keep.
const std::string Before = "1990-07-04 10:20:30";

class RedateTest : public ::testing::Test {
  protected:
    // Loops also call this before each case, so that the rows and the count of bells they check
    // come from that case alone.
    void SetUp() override {
        ResetProgram();
        TerminalCaptureOutput(false);
    }

    // Writes an archive stamped Before and remembers its bytes.
    fs::path Archive(const std::string& name, const std::string& bytes) {
        fs::path path = dir / name;
        WriteFile(path, bytes);
        // Comes after the write, which would otherwise leave the present time as the stamp.
        SetModifiedTime(path, LocalSeconds(1990, 7, 4, 10, 20, 30));
        return path;
    }

    static void Redate(const fs::path& path) {
        // The target also serves as the file spec here, so these tests can't tell which of the two
        // a message names; AMissingTargetNamesTheFileSpec passes different ones for that.
        const ByteString target = DosPathOf(path);
        RedateArchive(target, target, static_cast<std::int16_t>(InstrRev(target, "\\")), target, 7);
    }

    ScopedLocale locale{"C"}; // month first, on every host
    TempDir dir;
};

// An entry's fields as its header holds them, with no check that they name a real moment: month
// 15, hour 31 and second 62 all fit in the packed words.
struct Stored {
    int year, month, day, hour, minute, second;
};

std::string ZipOf(const std::vector<Stored>& entries) {
    std::vector<ZipEntry> zip;
    for (const Stored& e : entries) {
        ZipEntry entry;
        entry.name = "E" + std::to_string(zip.size()) + ".TXT";
        entry.date = PackDate(e.year, e.month, e.day);
        entry.time = PackTime(e.hour, e.minute, e.second);
        zip.push_back(entry);
    }
    return ZipArchive(zip);
}

TEST_F(RedateTest, TheNewestEntryStampsTheArchiveInEveryTimeZone) {
    struct Case {
        const char* what;
        std::vector<Stored> entries;
        std::string stamp, texts;
    };
    // Fields are mended before entries are compared. 2100-12-31 counts as 1980-12-31 and so loses
    // to 1985-01-01. In the last case the entries become 5 January, 6 January and 1 January 01:00,
    // and the 6th wins with its own time, 00:00.
    const std::vector<Case> cases = {
        {"newest date, then its latest time",
         {{1991, 5, 1, 10, 0, 0}, {1991, 6, 1, 9, 0, 0}, {1991, 6, 1, 8, 0, 0}},
         "1991-06-01 09:00:00",
         "06-01-91 09:00:00"},
        {"the newest date's time, not the largest",
         {{1991, 5, 1, 23, 0, 0}, {1991, 6, 1, 8, 0, 0}},
         "1991-06-01 08:00:00",
         "06-01-91 08:00:00"},
        {"the same, newest first",
         {{1991, 6, 1, 8, 0, 0}, {1991, 5, 1, 23, 0, 0}},
         "1991-06-01 08:00:00",
         "06-01-91 08:00:00"},
        {"a tie keeps the moment",
         {{1991, 12, 31, 23, 59, 58}, {1991, 12, 31, 23, 59, 58}},
         "1991-12-31 23:59:58",
         "12-31-91 23:59:58"},
        {"a single midnight entry",
         {{1991, 6, 1, 0, 0, 0}},
         "1991-06-01 00:00:00",
         "06-01-91 00:00:00"},
        {"the first moment of 1980 is an entry",
         {{1980, 1, 1, 0, 0, 0}},
         "1980-01-01 00:00:00",
         "01-01-80 00:00:00"},
        {"a year after 2020",
         {{2019, 1, 1, 0, 0, 0}, {2024, 3, 3, 12, 0, 58}},
         "2024-03-03 12:00:58",
         "03-03-24 12:00:58"},
        {"2099 is the last year kept",
         {{2099, 12, 31, 23, 59, 58}},
         "2099-12-31 23:59:58",
         "12-31-99 23:59:58"},
        {"2100 to 2107 count as 1980",
         {{2107, 3, 3, 4, 0, 0}},
         "1980-03-03 04:00:00",
         "03-03-80 04:00:00"},
        {"a kept year beats a substitute one",
         {{2100, 12, 31, 23, 0, 0}, {1985, 1, 1, 1, 0, 0}},
         "1985-01-01 01:00:00",
         "01-01-85 01:00:00"},
        {"month 0 and 13 to 15 are January, day 0 the 1st",
         {{1991, 0, 5, 0, 0, 0}, {1991, 15, 6, 0, 0, 0}, {1991, 13, 0, 1, 0, 0}},
         "1991-01-06 00:00:00",
         "01-06-91 00:00:00"},
    };
    for (const std::string& tz : TestTimeZones()) {
        ScopedEnvironment zone("TZ", tz);
        for (const Case& c : cases) {
            SetUp();
            std::string bytes = ZipOf(c.entries);
            fs::path path = Archive("NEWEST.ZIP", bytes);
            Redate(path);
            EXPECT_EQ(LocalStamp(path), c.stamp) << tz << ": " << c.what;
            EXPECT_EQ(ReadFile(path), bytes) << c.what;
            std::string line = RowTrimmed(23);
            // Searching backwards from position 0 can match only there, so this tests how the line
            // starts. The date and time below are its last 17 characters: 8, a blank and 8.
            EXPECT_EQ(line.rfind("Stamped " + DosPathOf(path), 0), 0u) << line;
            EXPECT_EQ(line.substr(line.size() - 17), c.texts) << tz << ": " << c.what;
            EXPECT_EQ(BellsRung(), 0) << c.what;
        }
    }
}

// In a zone that counts leap seconds, the first moment after one reads arithmetically like the
// leap second itself; the stamp is the moment that the file's date shows as the entry's time.
TEST_F(RedateTest, InAZoneThatCountsLeapSecondsTheMomentAfterOneIsTheEntrysOwn) {
    // Leap seconds ended both 1979 and 2016, so midnight UTC on the next 1 January is the moment
    // right after one. Berlin's 01:00 on that day in 2017 is the same moment.
    const struct {
        const char* zone;
        Stored entry;
        std::string stamp;
    } cases[] = {
        {"right/UTC", {2017, 1, 1, 0, 0, 0}, "2017-01-01 00:00:00"},
        {"right/UTC", {1980, 1, 1, 0, 0, 0}, "1980-01-01 00:00:00"},
        {"right/Europe/Berlin", {2017, 1, 1, 1, 0, 0}, "2017-01-01 01:00:00"},
    };
    for (const auto& c : cases) {
        if (!fs::exists(fs::path("/usr/share/zoneinfo") / c.zone)) {
            GTEST_SKIP() << "the time-zone database has no zones that count leap seconds";
        }
        ScopedEnvironment zone("TZ", c.zone);
        SetUp();
        fs::path path = Archive("LEAP.ZIP", ZipOf({c.entry}));
        Redate(path);
        EXPECT_EQ(LocalStamp(path), c.stamp) << c.zone;
        EXPECT_EQ(RowTrimmed(23).rfind("Stamped ", 0), 0u) << RowTrimmed(23);
    }
}

// Archives made by real tools, all with their newest entry at 2023-11-02 18:45:12 (the ARC
// tool's to the minute).
TEST_F(RedateTest, ArchivesMadeByRealToolsTakeTheirNewestEntry) {
    ScopedEnvironment zone("TZ", "EST5EDT,M3.2.0,M11.1.0");
    for (const char* name :
         {"BSDTAR.ZIP", "INFOZIP.ZIP", "JARTOOL.ZIP", "PYFILE.ZIP", "PYSTR64.ZIP", "PYSTREAM.ZIP",
          "PYZIP64.ZIP", "SEVENZIP.ZIP", "ARCTOOL.ARC"}) {
        SetUp();
        std::string bytes = ReadFile(FixturePath(std::string("archive/fixtures/") + name));
        ASSERT_FALSE(bytes.empty()) << name;
        fs::path path = Archive(name, bytes);
        Redate(path);
        // Compared only to the minute, which is all the ARC tool's entry has; the ZIP files are
        // checked to the second further down.
        EXPECT_EQ(LocalStamp(path).substr(0, 16), "2023-11-02 18:45") << name;
        EXPECT_EQ(ReadFile(path), bytes) << name;
        std::string line = RowTrimmed(23);
        EXPECT_EQ(line.rfind("Stamped ", 0), 0u) << line;
        // Fourteen of the last 17 characters, which leaves off the colon and the seconds.
        EXPECT_EQ(line.substr(line.size() - 17, 14), "11-02-23 18:45") << line;
        if (std::string(name).ends_with(".ZIP")) {
            EXPECT_EQ(LocalStamp(path), "2023-11-02 18:45:12") << name;
        }
    }
}

TEST_F(RedateTest, EveryHostOrderGetsTheRightDayAndTheSameLine) {
    MadeLocales made({{"en_US.UTF-8"}, {"en_GB.UTF-8"}, {"de_DE.UTF-8"}, {"sv_SE.UTF-8"}});
    if (!made.Problem().empty()) {
        GTEST_SKIP() << made.Problem();
    }
    ScopedEnvironment zone("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    for (const char* host : {"en_US.UTF-8", "en_GB.UTF-8", "de_DE.UTF-8", "sv_SE.UTF-8"}) {
        ScopedLocale order(host);
        // Day 31 can't pass for a month, so a date given in the wrong order would be refused. The
        // second entry is a leap day whose hour, minute and second all differ, so that swapped
        // fields show.
        for (const Stored& e : {Stored{1991, 12, 31, 23, 59, 58}, Stored{2024, 2, 29, 6, 7, 8}}) {
            SetUp();
            fs::path path = Archive("ORDER.ZIP", ZipOf({e}));
            Redate(path);
            char stamp[32], texts[32];
            std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d", e.year, e.month,
                          e.day, e.hour, e.minute, e.second);
            std::snprintf(texts, sizeof texts, "%02d-%02d-%02d %02d:%02d:%02d", e.month, e.day,
                          e.year % 100, e.hour, e.minute, e.second);
            EXPECT_EQ(LocalStamp(path), stamp) << host;
            std::string line = RowTrimmed(23);
            EXPECT_EQ(line.substr(line.size() - 17), texts) << host;
        }
    }
}

// A stamp that can't be set: a date or time that names no real moment, or an archive that may
// not be written.
TEST_F(RedateTest, AStampNotSetIsReportedAndTheFileKept) {
    struct Case {
        const char* what;
        Stored entry;
        std::string texts;
        bool readOnly = false;
    };
    ScopedEnvironment zone("TZ", "EST5EDT,M3.2.0,M11.1.0");
    // The packed time has 5 bits for the hour, 6 for the minute and 5 for the seconds in steps of
    // two, so it can hold up to 31:63:62. The texts show such values as stored, while the stamp is
    // refused.
    for (const Case& c : {
             Case{"30 February", {1991, 2, 30, 0, 0, 0}, "02-30-91 00:00:00"},
             Case{"hour 24", {1991, 6, 1, 24, 0, 0}, "06-01-91 24:00:00"},
             Case{"hour 31, minute 63", {1991, 6, 1, 31, 63, 0}, "06-01-91 31:63:00"},
             Case{"second 62", {1991, 6, 1, 1, 2, 62}, "06-01-91 01:02:62"},
             Case{"a read-only archive", {1991, 12, 31, 23, 59, 58}, "12-31-91 23:59:58", true},
         }) {
        SetUp();
        std::string bytes = ZipOf({c.entry});
        fs::path path = Archive("REFUSED.ZIP", bytes);
        if (c.readOnly) {
            fs::permissions(path,
                            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        }
        Redate(path);
        EXPECT_EQ(LocalStamp(path), Before) << c.what;
        EXPECT_EQ(ReadFile(path), bytes) << c.what;
        // Here a single blank follows the name, without the padded column of a "Stamped" line.
        EXPECT_EQ(RowTrimmed(23), "Could not stamp " + DosPathOf(path) + " " + c.texts) << c.what;
        EXPECT_EQ(RowTrimmed(22), "") << c.what;
        EXPECT_EQ(BellsRung(), 1) << c.what;
        // Removing needs leave to write the directory, not the file, so it works on the read-only
        // archive too and frees the name for another case.
        fs::remove(path);
    }
}

// The redater's steps one by one, as it takes them, with the archive's name swapped for a link
// to another file between the walk and the stamp (as someone who may write the directory could
// do): the stamp goes on the file that was read, never on what the name points to now.
TEST_F(RedateTest, TheStampGoesOnTheFileThatWasReadWhateverTheNameNowPointsTo) {
    std::string bytes = ZipOf({{1991, 12, 31, 23, 59, 58}});
    fs::path path = Archive("SWAPPED.ZIP", bytes);
    fs::path read = dir / "READ.BIN"; // the file that is read, under a second name
    fs::create_hard_link(path, read);
    fs::path target = dir / "TARGET.BIN";
    WriteFile(target, "someone else's");
    SetModifiedTime(target, LocalSeconds(2000, 1, 1, 0, 0, 0));
    const ByteString name = DosPathOf(path);
    ASSERT_EQ(FileExists(name), -1);
    ASSERT_EQ(ArchiveOpen(name, "*.*"), 0);
    // Walks to the end, as the newest entry is known only after the last one.
    while (ArchiveNext() == 0) {
    }
    ArchiveClose();
    // A link can't be created under a name that is taken, so it is made beside the archive and
    // renamed over it, which replaces the name in one step. The archive itself lives on as
    // READ.BIN.
    fs::create_symlink(target, dir / "LINK");
    fs::rename(dir / "LINK", path);
    // The result is not checked; what counts is which of the two files carries the new stamp
    // afterwards.
    SetFileStamp(name, "23:59:58", "12-31-1991");
    EXPECT_EQ(LocalStamp(target), "2000-01-01 00:00:00");
    EXPECT_EQ(ReadFile(target), "someone else's");
    EXPECT_EQ(LocalStamp(read), "1991-12-31 23:59:58");
    EXPECT_EQ(ReadFile(read), bytes);
}

TEST_F(RedateTest, NoEntriesLeavesTheStampAlone) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    // All three give the same line and one bell. With no entry found there is no date to set, so
    // the old stamp must stay.
    for (const Case& c : {Case{"no local header", ZipArchive({})},
                          Case{"not an archive", "hello\n"}, Case{"an empty file", ""}}) {
        SetUp();
        fs::path path = Archive("EMPTY.ZIP", c.bytes);
        Redate(path);
        EXPECT_EQ(LocalStamp(path), Before) << c.what;
        EXPECT_EQ(ReadFile(path), c.bytes) << c.what;
        EXPECT_EQ(RowTrimmed(23), "No entries in " + DosPathOf(path)) << c.what;
        EXPECT_EQ(BellsRung(), 1) << c.what;
    }
}

// A file that exists but can't be opened may hold entries all the same: its line says so, with
// the bell. Root may open any file, so as root the run is made by nobody, in a child.
TEST_F(RedateTest, AFileThatCannotBeOpenedIsReportedSoAndKept) {
    constexpr uid_t Nobody = 65534;
    const std::string bytes = ZipOf({{1991, 12, 31, 23, 59, 58}});
    const fs::path path = Archive("LOCKED.ZIP", bytes);
    const bool root = geteuid() == 0;
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    // The child gives up root, so it must own the locked file and be able to pass through the
    // directory to find it.
    if (root) {
        ASSERT_EQ(chown(path.c_str(), Nobody, Nobody), 0);
        ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    }
    // Without root no child is needed: 0 sends this process itself into the branch below.
    const pid_t child = root ? fork() : 0;
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The user is changed last, since after that the process may no longer change its groups.
        if (root && (setgroups(0, nullptr) != 0 || setgid(Nobody) != 0 || setuid(Nobody) != 0)) {
            _exit(100);
        }
        SetUp(); // the run's user is learned anew
        Redate(path);
        // Each failed check adds its own bit, so the exit code tells which failed: 5 means the
        // line (1) and the stamp (4). 100 is kept for a child that could not change user.
        const int wrong = (RowTrimmed(23) != "Could not read " + DosPathOf(path)) +
                          2 * (BellsRung() != 1) + 4 * (LocalStamp(path) != Before);
        // The child must end here: returning would unwind the test and remove the directory that
        // the parent still uses.
        if (root) {
            _exit(wrong);
        }
        EXPECT_EQ(wrong, 0) << RowTrimmed(23);
    } else {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    // Gives the owner back the right to read, which the comparison of the bytes needs.
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    EXPECT_EQ(ReadFile(path), bytes);
}

TEST_F(RedateTest, AnArchiveWithoutEntriesAfterAStampedOneKeepsItsStamp) {
    ScopedEnvironment zone("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    std::string full = ZipOf({{1991, 7, 1, 23, 59, 58}});
    fs::path first = Archive("A.ZIP", full);
    fs::path second = Archive("B.ZIP", ZipArchive({}));
    // No SetUp between the two runs: the date found in A.ZIP must not be carried over to B.ZIP,
    // which has none of its own.
    Redate(first);
    Redate(second);
    EXPECT_EQ(LocalStamp(first), "1991-07-01 23:59:58");
    EXPECT_EQ(LocalStamp(second), Before);
    // "A.ZIP" has 5 characters, so 9 blanks fill its column of 14.
    EXPECT_EQ(RowTrimmed(22),
              "Stamped " + DosPathOf(dir.Path()) + "\\A.ZIP         07-01-91 23:59:58");
    EXPECT_EQ(RowTrimmed(23), "No entries in " + DosPathOf(second));
    EXPECT_EQ(ReadFile(first), full);
}

TEST_F(RedateTest, TheNameColumnIsFourteenWide) {
    std::string bytes = ZipOf({{1991, 12, 31, 23, 59, 58}});
    std::string directory = DosPathOf(dir.Path()) + "\\";
    Redate(Archive("ABCDEFGH.ZIP", bytes));
    EXPECT_EQ(RowTrimmed(23), "Stamped " + directory + "ABCDEFGH.ZIP  12-31-91 23:59:58");
    // The first 14 characters fill the column, so ".ZIP" is cut off and the date follows with no
    // blank between.
    Redate(Archive("LONGER-THAN-14.ZIP", bytes));
    EXPECT_EQ(RowTrimmed(23), "Stamped " + directory + "LONGER-THAN-1412-31-91 23:59:58");
}

TEST_F(RedateTest, AMissingTargetNamesTheFileSpec) {
    const ByteString target = DosPathOf(dir / "GONE.ZIP");
    const ByteString fileSpec = DosPathOf(dir.Path()) + "\\*.ZIP";
    // The file spec differs from the target, so the line shows which of them is named.
    RedateArchive(target, target, static_cast<std::int16_t>(InstrRev(target, "\\")), fileSpec, 7);
    EXPECT_EQ(RowTrimmed(23), "Could not find " + fileSpec);
    EXPECT_EQ(RowTrimmed(22), "");
    EXPECT_EQ(BellsRung(), 1);
    EXPECT_FALSE(fs::exists(dir / "GONE.ZIP"));
}

} // namespace
} // namespace korvane
