// A wildcard search reads its next matches ahead, through io_uring where the build and the host
// have it and plainly where not. Both ways find the same entries in the same order with the same
// records, open the same files, read the same bytes and stamp the file that was read.
#include "dos/Dos.h"
#include "dos/DosOpened.h"
#include "host/linux/HostRing.h"
#include "run/ProgramReset.h"
#include "support_lib/DosStamps.h"
#include "support_lib/TestSupport.h"

#include <ctime>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace korvane {
namespace {

namespace fs = std::filesystem;
using test::DosPathOf;
using test::TempDir;

// The moment the stamp 1991-12-31 00:00:00 sets: a DOS stamp is local time.
std::int64_t NewYearsEve() {
    return test::LocalSeconds(1991, 12, 31, 0, 0, 0);
}

// The ways of reading ahead: plainly, and through the ring.
enum class Way { Plainly, ThroughTheRing };

void AllowWay(Way way) {
    HostAllowRing(way != Way::Plainly);
}

// The parameter: which way reading ahead may go.
class ReadAheadTest : public ::testing::TestWithParam<Way> {
  protected:
    void SetUp() override {
        AllowWay(GetParam());
        ResetProgram();
    }
    void TearDown() override {
        ResetProgram();
        HostAllowRing(true);
    }

    std::string Base() const { return DosPathOf(dir.Path()) + "\\"; }

    // Whether this case must have gone through the ring.
    static bool RingExpected() {
        std::ifstream disabled("/proc/sys/kernel/io_uring_disabled");
        int setting = 0;
        disabled >> setting;
        return GetParam() != Way::Plainly && HostRingInBuild() && setting == 0;
    }

    TempDir dir;
};

std::string ContentOf(int number) {
    return "archive " + std::to_string(number) + std::string(static_cast<std::size_t>(number), 'x');
}

std::string ReadWhole(const std::string& dosPath) {
    std::int16_t handle = -1;
    if (DosOpen(dosPath, DosAccessRead, handle) != 0) {
        return "#unopened";
    }
    std::string bytes;
    std::vector<std::uint8_t> buffer(65535);
    std::uint16_t read = 0;
    while (DosRead(handle, buffer.data(), 65535, read) == 0 && read > 0) {
        bytes.append(buffer.begin(), buffer.begin() + read);
    }
    DosClose(handle);
    return bytes;
}

// A host time as the DOS stamp of universal time, date * 65536 + time.
int StampOf(std::int64_t seconds) {
    const time_t moment = static_cast<time_t>(seconds);
    struct tm fields {};
    gmtime_r(&moment, &fields);
    return test::PackDate(fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday) << 16 |
           test::PackTime(fields.tm_hour, fields.tm_min, fields.tm_sec);
}

// A.ZIP, B.ZIP and C.ZIP, each holding its own name, stamped 2001-09-09.
void WriteABC(const TempDir& dir) {
    for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP"}) {
        test::WriteFile(dir / name, name);
        test::SetModifiedTime(dir / name, 1000000000);
    }
}

std::size_t OpenDescriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

TEST_P(ReadAheadTest, EveryMatchIsFoundInOrderWithItsRecordItsBytesAndItsStamp) {
    // More files than the read-ahead holds, and every kind a listing can hold among them.
    std::vector<std::string> expected;
    for (int number = 0; number < 150; ++number) {
        char name[16];
        std::snprintf(name, sizeof name, "F%03d.ZIP", number);
        test::WriteFile(dir / name, ContentOf(number));
        test::SetModifiedTime(dir / name, 1000000000 + 2 * number);
        expected.push_back(name);
    }
    test::WriteFile(dir / "BIG.ZIP", std::string(100000, 'b'));
    test::WriteFile(dir / "EMPTY.ZIP", "");
    test::WriteFile(dir / "LOCKED.ZIP", "locked");
    chmod((dir / "LOCKED.ZIP").c_str(), 0444);
    test::WriteFile(dir / ".HIDDEN.ZIP", "hidden");
    fs::create_directory(dir / "DIR.ZIP");
    ASSERT_EQ(mkfifo((dir / "PIPE.ZIP").c_str(), 0644), 0);
    fs::create_symlink(dir / "F000.ZIP", dir / "LINK.ZIP");
    expected.insert(expected.begin(), {"BIG.ZIP", "EMPTY.ZIP"});
    expected.insert(expected.end(), {"LINK.ZIP", "LOCKED.ZIP"});
    test::ScopedEnvironment zone("TZ", "UTC0");
    ResetProgram();
    std::vector<int> stamps; // before anything is stamped
    for (const std::string& name : expected) {
        stamps.push_back(StampOf(test::ModifiedTime(dir / name)));
    }
    std::vector<std::string> found;
    for (std::int16_t status = DosFindFirst(Base() + "*.ZIP", 0); status == 0;
         status = DosFindNext()) {
        // Copied out: the record is packed, and its fields may sit unaligned.
        const DosSearchRecord& record = *DosCurrentSearchRecord();
        const std::string name = record.name;
        const std::size_t size = record.size;
        const int attribute = record.attribute;
        const int date = record.date, time = record.time;
        if (found.size() < stamps.size()) {
            EXPECT_EQ(date << 16 | time, stamps[found.size()]) << name;
        }
        found.push_back(name);
        const std::string host = test::ReadFile(dir / name);
        EXPECT_EQ(size, host.size()) << name;
        EXPECT_EQ(attribute, name == "LOCKED.ZIP" ? DosArchive | DosReadOnly : DosArchive) << name;
        EXPECT_EQ(ReadWhole(Base() + name), host) << name;
        std::int16_t handle = -1;
        const std::int16_t opened = DosOpen(Base() + name, DosAccessWrite, handle);
        EXPECT_EQ(opened, name == "LOCKED.ZIP" ? DosAccessDenied : 0) << name;
        if (opened == 0) {
            EXPECT_EQ(DosSetFileStamp(handle, test::PackDate(1991, 12, 31), 0), 0) << name;
            DosClose(handle);
            EXPECT_EQ(test::ModifiedTime(dir / name), NewYearsEve()) << name;
        }
    }
    EXPECT_EQ(found, expected);
    EXPECT_EQ(HostRingInUse(), RingExpected());
}

// A file read ahead is opened before its turn: if its name is then swapped for a link, the stamp
// still goes on the file that was opened, or on nothing (the plain way opens it at its turn and
// finds the link); never on the link's target.
TEST_P(ReadAheadTest, ANameSwappedAfterItWasReadAheadNeverStampsTheLinksTarget) {
    WriteABC(dir);
    fs::create_hard_link(dir / "C.ZIP", dir / ".ORIGINAL");
    test::WriteFile(dir / ".TARGET", "target");
    test::SetModifiedTime(dir / ".TARGET", 1000000000);
    ASSERT_EQ(DosFindFirst(Base() + "*.ZIP", 0), 0);
    fs::create_symlink(dir / ".TARGET", dir / ".LINK");
    fs::rename(dir / ".LINK", dir / "C.ZIP");
    ASSERT_EQ(DosFindNext(), 0);
    const std::int16_t third = DosFindNext();
    std::int16_t handle = -1;
    if (third == 0 && DosOpen(Base() + "C.ZIP", DosAccessWrite, handle) == 0) {
        EXPECT_EQ(DosSetFileStamp(handle, test::PackDate(1991, 12, 31), 0), 0);
        DosClose(handle);
        EXPECT_NE(test::ModifiedTime(dir / ".ORIGINAL"), 1000000000);
    }
    EXPECT_EQ(test::ModifiedTime(dir / ".TARGET"), 1000000000);
    EXPECT_EQ(test::ReadFile(dir / ".TARGET"), "target");
}

// The list given as names one by one, each looked at by its name in turn: every file is found
// as a named look finds it, with its bytes and its stamp, a link and a directory among them.
TEST_P(ReadAheadTest, ANamedListIsLookedAtReadAndStampedInOrder) {
    std::vector<std::string> names;
    for (int number = 0; number < 150; ++number) {
        char name[16];
        std::snprintf(name, sizeof name, "F%03d.ZIP", number);
        test::WriteFile(dir / name, ContentOf(number));
        names.push_back(Base() + name);
    }
    fs::create_symlink(dir / "F000.ZIP", dir / "LINK.ZIP");
    fs::create_directory(dir / "DIR.ZIP");
    test::WriteFile(dir / ".HIDDEN.ZIP", "hidden");
    names.insert(names.begin() + 75, {Base() + "LINK.ZIP", Base() + "DIR.ZIP", ""});
    names.push_back(Base() + ".HIDDEN.ZIP");
    for (std::size_t i = 0; i < names.size(); ++i) {
        DosReadAhead(names, i);
        if (names[i].empty()) {
            continue;
        }
        const std::string name = names[i].substr(Base().size());
        DosSearchRecord record{};
        const std::int16_t status = DosFindFirst(names[i], 0x27, record);
        if (name == "DIR.ZIP") {
            EXPECT_EQ(status, DosFileNotFound);
            continue;
        }
        ASSERT_EQ(status, 0) << name;
        const std::string host = test::ReadFile(dir / name);
        EXPECT_EQ(ReadWhole(names[i]), host) << name;
        std::int16_t handle = -1;
        ASSERT_EQ(DosOpen(names[i], DosAccessWrite, handle), 0) << name;
        EXPECT_EQ(DosSetFileStamp(handle, test::PackDate(1991, 12, 31), 0), 0) << name;
        DosClose(handle);
        EXPECT_EQ(test::ModifiedTime(dir / name), NewYearsEve()) << name;
    }
}

// A file of the list is opened ahead of the look at it by its name, or at that look; either way
// the look holds it, so a name swapped after the file was opened (before the look, or between
// the look and the read) still gives the walk the bytes of the file opened and the stamp goes on
// that one file: the file now under the name keeps its bytes and its stamp.
TEST_P(ReadAheadTest, ANameOfTheListSwappedAfterItWasOpenedStampsOnlyTheFileRead) {
    for (const bool beforeTheLook : {true, false}) {
        SCOPED_TRACE(beforeTheLook ? "swapped before the look" : "swapped after the look");
        ResetProgram();
        for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP", ".ORIGINAL", ".NEW"}) {
            fs::remove(dir / name);
        }
        WriteABC(dir);
        fs::create_hard_link(dir / "B.ZIP", dir / ".ORIGINAL");
        test::WriteFile(dir / ".NEW", "new");
        test::SetModifiedTime(dir / ".NEW", 1000000000);
        const std::vector<std::string> names = {Base() + "A.ZIP", Base() + "B.ZIP",
                                                Base() + "C.ZIP"};
        for (std::size_t i = 0; i < names.size(); ++i) {
            DosReadAhead(names, i);
            const bool swapped = i == 1;
            DosSearchRecord record{};
            if (swapped && beforeTheLook) {
                fs::rename(dir / ".NEW", dir / "B.ZIP");
            }
            ASSERT_EQ(DosFindFirst(names[i], 0x27, record), 0) << names[i];
            if (swapped && !beforeTheLook) {
                fs::rename(dir / ".NEW", dir / "B.ZIP");
            }
            const std::string read = ReadWhole(names[i]);
            std::int16_t handle = -1;
            ASSERT_EQ(DosOpen(names[i], DosAccessWrite, handle), 0) << names[i];
            EXPECT_EQ(DosSetFileStamp(handle, test::PackDate(1991, 12, 31), 0), 0);
            DosClose(handle);
            if (!swapped) {
                EXPECT_EQ(test::ModifiedTime(dir / read), NewYearsEve()) << read;
                continue;
            }
            // Swapped after the look, the file looked at is the one read: the open was made.
            if (!beforeTheLook) {
                EXPECT_EQ(read, "B.ZIP");
            }
            const bool original = read == "B.ZIP";
            EXPECT_EQ(test::ModifiedTime(dir / ".ORIGINAL"), original ? NewYearsEve() : 1000000000);
            EXPECT_EQ(test::ModifiedTime(dir / "B.ZIP"), original ? 1000000000 : NewYearsEve());
            EXPECT_EQ(test::ReadFile(dir / ".ORIGINAL"), "B.ZIP");
        }
    }
}

// A match's name is opened as its directory holds it now once the directory has been read anew,
// even if the search went on in the listing it began with and read the old file ahead.
TEST_P(ReadAheadTest, AMatchWhoseDirectoryWasReadAnewIsOpenedAsItIsNow) {
    test::WriteFile(dir / "A.ZIP", "a");
    test::WriteFile(dir / "B.ZIP", "old");
    ASSERT_EQ(DosFindFirst(Base() + "*.ZIP", 0), 0);
    ASSERT_EQ(unlink((dir / "B.ZIP").c_str()), 0);
    test::WriteFile(dir / "B.ZIP", "new");
    test::WriteFile(dir / "C.ZIP", "c");
    {
        test::WorkingDirectory here(dir.Path()); // C is not listed: the directory is read anew
        EXPECT_EQ(ReadWhole("C.ZIP"), "c");
    }
    ASSERT_EQ(DosFindNext(), 0);
    EXPECT_STREQ(DosCurrentSearchRecord()->name, "B.ZIP");
    EXPECT_EQ(ReadWhole(Base() + "B.ZIP"), "new");
}

// What an open ahead gave is looked at before anything is read from it: a file that became a
// FIFO after the listing was read is found by no search.
TEST_P(ReadAheadTest, AFileThatBecameAFifoAfterTheListingIsNotFound) {
    for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP"}) {
        test::WriteFile(dir / name, name);
    }
    EXPECT_EQ(ReadWhole(Base() + "C.ZIP"), "C.ZIP"); // the listing is read
    ASSERT_EQ(unlink((dir / "A.ZIP").c_str()), 0);
    ASSERT_EQ(mkfifo((dir / "A.ZIP").c_str(), 0644), 0);
    std::vector<std::string> found;
    for (std::int16_t status = DosFindFirst(Base() + "*.ZIP", 0); status == 0;
         status = DosFindNext()) {
        found.push_back(DosCurrentSearchRecord()->name);
    }
    EXPECT_EQ(found, (std::vector<std::string>{"B.ZIP", "C.ZIP"}));
}

// Two searches taken in turn read ahead in turn: each match is opened as itself, never as the
// file read ahead for the other search, and its record and its bytes are its own.
TEST_P(ReadAheadTest, SearchesTakenInTurnEachOpenTheirOwnMatches) {
    for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP", "X.ARC", "YY.ARC", "ZZZ.ARC"}) {
        test::WriteFile(dir / name, std::string(name) + " bytes");
    }
    DosSearchRecord zips{}, arcs{};
    std::vector<std::string> found;
    for (int step = 0; step < 6; ++step) {
        DosSearchRecord& record = step % 2 == 0 ? zips : arcs;
        DosSetCurrentSearchRecord(&record);
        const std::string pattern = Base() + (step % 2 == 0 ? "*.ZIP" : "*.ARC");
        ASSERT_EQ(step < 2 ? DosFindFirst(pattern, 0) : DosFindNext(), 0) << step;
        const std::string name = record.name;
        found.push_back(name);
        const std::size_t size = record.size; // a packed field binds to no reference
        EXPECT_EQ(size, name.size() + 6) << name;
        EXPECT_EQ(ReadWhole(Base() + name), name + " bytes");
    }
    EXPECT_EQ(found,
              (std::vector<std::string>{"A.ZIP", "X.ARC", "B.ZIP", "YY.ARC", "C.ZIP", "ZZZ.ARC"}));
}

TEST_P(ReadAheadTest, ASearchLeftHalfwayClosesWhatWasReadAhead) {
    for (int number = 0; number < 100; ++number) {
        test::WriteFile(dir / ("F" + std::to_string(number) + ".ZIP"), "x");
    }
    HostRingInUse(); // the ring itself, where there is one, stays open for the process
    const std::size_t before = OpenDescriptors();
    ASSERT_EQ(DosFindFirst(Base() + "*.ZIP", 0), 0);
    ASSERT_EQ(DosFindNext(), 0);
    ResetProgram();
    EXPECT_EQ(OpenDescriptors(), before);
}

// Files opened ahead hold descriptors; a process allowed only a few still opens every match.
TEST_P(ReadAheadTest, AProcessAllowedFewDescriptorsStillOpensEveryMatch) {
    for (int number = 0; number < 100; ++number) {
        test::WriteFile(dir / ("F" + std::to_string(number) + ".ZIP"), std::to_string(number));
    }
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        AllowWay(GetParam()); // a ring of the child's own, made before the limit
        HostRingInUse();
        const struct rlimit few = {OpenDescriptors() + 8, OpenDescriptors() + 8};
        if (setrlimit(RLIMIT_NOFILE, &few) != 0) {
            _exit(100);
        }
        int wrong = 0;
        int found = 0;
        for (std::int16_t status = DosFindFirst(Base() + "*.ZIP", 0); status == 0;
             status = DosFindNext()) {
            const std::string name = DosCurrentSearchRecord()->name;
            // The content is the number in the name: this process has no descriptor to spare.
            wrong += ReadWhole(Base() + name) != name.substr(1, name.size() - 5);
            ++found;
        }
        _exit(wrong + (found != 100 ? 50 : 0));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A folder first listed when every descriptor is taken, by the files read ahead and held from
// another folder's search, is read all the same: they give way to it.
TEST_P(ReadAheadTest, AFolderListedWithEveryDescriptorTakenIsReadAllTheSame) {
    fs::create_directory(dir / "ONE");
    fs::create_directory(dir / "TWO");
    for (int number = 0; number < 20; ++number) {
        test::WriteFile(dir / "ONE" / ("F" + std::to_string(number) + ".ZIP"), "one");
        test::WriteFile(dir / "TWO" / ("F" + std::to_string(number) + ".ZIP"), "two");
    }
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        AllowWay(GetParam());
        HostRingInUse();
        if (DosFindFirst(Base() + "ONE\\*.ZIP", 0) != 0) { // the first match held, more ahead
            _exit(101);
        }
        const struct rlimit few = {OpenDescriptors() + 8, OpenDescriptors() + 8};
        if (setrlimit(RLIMIT_NOFILE, &few) != 0) {
            _exit(100);
        }
        while (dup(0) >= 0) {
            // every descriptor left is taken by another user of the process
        }
        int found = 0;
        for (std::int16_t status = DosFindFirst(Base() + "TWO\\*.ZIP", 0); status == 0;
             status = DosFindNext()) {
            ++found;
        }
        _exit(found == 20 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A file longer than its first block has its tail read with it, through the ring only: it stays a
// piece of the file held until the walk reads there, or the file is let go. The file the first
// block holds whole pays nothing more.
TEST_P(ReadAheadTest, AFileLongerThanItsFirstBlockHasItsTailReadWithIt) {
    std::string big(FileBlockSize + 1000, 'b');
    big.replace(big.size() - TailSize, 4, "TAIL");
    test::WriteFile(dir / "BIG1.ZIP", big);
    test::WriteFile(dir / "BIG2.ZIP", big);
    test::WriteFile(dir / "SMALL.ZIP", std::string(FileBlockSize, 's'));
    const std::size_t tails = RingExpected() ? 1 : 0;
    ASSERT_EQ(DosFindFirst(Base() + "*.ZIP", 0), 0);
    ASSERT_EQ(std::string(DosCurrentSearchRecord()->name), "BIG1.ZIP");
    EXPECT_EQ(PiecesAsked(), tails);
    EXPECT_EQ(ReadWhole(Base() + "BIG1.ZIP"), big);
    EXPECT_EQ(PiecesAsked(), 0u) << "the tail outlived the read of its file";
    ASSERT_EQ(DosFindNext(), 0);
    EXPECT_EQ(PiecesAsked(), tails);
    ASSERT_EQ(DosFindNext(), 0); // the file held before let go unread
    ASSERT_EQ(std::string(DosCurrentSearchRecord()->name), "SMALL.ZIP");
    EXPECT_EQ(PiecesAsked(), 0u);
    EXPECT_EQ(ReadWhole(Base() + "BIG2.ZIP"), big);
}

INSTANTIATE_TEST_SUITE_P(RingOrPlain, ReadAheadTest,
                         ::testing::Values(Way::Plainly, Way::ThroughTheRing),
                         [](const ::testing::TestParamInfo<Way>& info) {
                             return info.param == Way::Plainly ? "Plainly" : "ThroughTheRing";
                         });

} // namespace
} // namespace korvane
