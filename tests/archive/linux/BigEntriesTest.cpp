// Archives of big entries: past an entry too big for a block to reach beyond, the later local
// headers are read ahead, where the central directory says they stand, through io_uring where
// the build and the host have it and plainly where not. The walk still takes its own steps: both
// ways give the entries, the lines and the stamp of a walk from header to header, also where the
// directory points elsewhere than the headers are, or the archive was cut short.
#include "archive/ArchiveBytes.h"
#include "archive/ArchiveReader.h"
#include "archive/ZipCentralDirectory.h"
#include "dos/Dos.h"
#include "dos/DosOpened.h"
#include "host/linux/HostRing.h"
#include "run/ProgramReset.h"
#include "support_lib/RunHarness.h"
#include "support_lib/TestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace korvane {
namespace {

using test::PackDate;
using test::PackTime;
using test::Put16;
using test::Put32;
using test::ZipCentralRecord;
using test::ZipEntry;
using test::ZipLocalHeader;

// The ways of reading ahead: plainly, and through the ring.
enum class Way { Plainly, ThroughTheRing };

class BigEntriesTest : public ::testing::TestWithParam<Way> {
  protected:
    void SetUp() override {
        HostAllowRing(GetParam() != Way::Plainly);
        ResetProgram();
    }
    void TearDown() override {
        ArchiveClose();
        ResetProgram();
        HostAllowRing(true);
    }

    std::string Place(const std::string& name, const std::string& bytes) {
        test::WriteFile(dir / name, bytes);
        return test::DosPathOf(dir / name);
    }

    test::TempDir dir;
};

std::uint32_t Moment(std::uint16_t date, std::uint16_t time) {
    return std::uint32_t{date} << 16 | time;
}

// DOS date * 65536 + time of the current entry.
std::uint32_t CurrentMoment() {
    std::int16_t month, day, year, hour, minute, second;
    EntryDate(month, day, year);
    EntryTime(hour, minute, second);
    return Moment(PackDate(year, month, day), PackTime(hour, minute, second));
}

struct Asked {
    std::size_t atFirst = 0; // the headers asked ahead once the first entry is read
    std::size_t most = 0;    // the most asked at once
    std::uint64_t reads = 0; // the read system calls the walk made
    std::uint64_t bytes = 0; // the bytes they read
};

// What this process read so far (reads through io_uring are none): a field of its counts, the
// read system calls ("syscr:") or their bytes ("rchar:").
std::uint64_t ReadCount(const std::string& wanted) {
    std::ifstream io("/proc/self/io");
    std::string field;
    std::uint64_t value = 0;
    while (io >> field >> value) {
        if (field == wanted) {
            return value;
        }
    }
    return 0;
}

std::uint64_t ReadCalls() {
    return ReadCount("syscr:");
}

// The moments of every entry of a walk to its end; the archive is closed after it. The headers
// asked ahead are counted as the walk goes.
std::vector<std::uint32_t> WalkMoments(const std::string& dosName, Asked* asked = nullptr) {
    std::vector<std::uint32_t> moments;
    Asked counted;
    const std::uint64_t bytesBefore = ReadCount("rchar:");
    const std::uint64_t counting = ReadCalls();
    const std::uint64_t readsBefore = ReadCalls();
    const std::uint64_t ownReads = readsBefore - counting; // those of a count itself
    for (std::int16_t status = ArchiveOpen(dosName, "*.*"); status == 0; status = ArchiveNext()) {
        moments.push_back(CurrentMoment());
        counted.atFirst = moments.size() == 1 ? PiecesAsked() : counted.atFirst;
        counted.most = std::max(counted.most, PiecesAsked());
    }
    ArchiveClose();
    counted.reads = ReadCalls() - readsBefore - ownReads;
    counted.bytes = ReadCount("rchar:") - bytesBefore;
    EXPECT_EQ(PiecesAsked(), 0u) << "what was asked ahead outlived its archive";
    if (asked != nullptr) {
        *asked = counted;
    }
    return moments;
}

// Writes an archive of stored entries of size bytes each with python's zipfile, entry i dated
// 2001-01-01 plus i days (the newest in the middle: days run up to half, then down).
void MakeWithZipfile(const std::filesystem::path& path, int entries, int size) {
    const std::string script = "import zipfile, sys\n"
                               "n, size = " +
                               std::to_string(entries) + ", " + std::to_string(size) +
                               "\n"
                               "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                               "    for i in range(n):\n"
                               "        day = i if i < n // 2 else n - i\n"
                               "        info = zipfile.ZipInfo('E%05d.BIN' % i, (2001, 1 + day // "
                               "28, 1 + day % 28, 10, 20, 30))\n"
                               "        z.writestr(info, bytes([i % 251]) * size)\n";
    test::WriteFile(path.string() + ".py", script);
    ASSERT_EQ(std::system(("python3 " + path.string() + ".py " + path.string()).c_str()), 0);
}

std::vector<std::uint32_t> ZipfileMoments(int entries) {
    std::vector<std::uint32_t> moments;
    for (int i = 0; i < entries; ++i) {
        const int day = i < entries / 2 ? i : entries - i;
        moments.push_back(Moment(PackDate(2001, 1 + day / 28, 1 + day % 28), PackTime(10, 20, 30)));
    }
    return moments;
}

TEST_P(BigEntriesTest, AnArchiveOfBigStoredEntriesGivesEveryEntryTheLinesAndTheStamp) {
    MakeWithZipfile(dir / "BIG.ZIP", 9, 300000);
    EXPECT_EQ(WalkMoments(test::DosPathOf(dir / "BIG.ZIP")), ZipfileMoments(9));
    // The whole run, as a user sees it.
    test::ScopedEnvironment zone("TZ", "UTC0");
    test::SetModifiedTime(dir / "BIG.ZIP", 1000000000);
    const std::string bytes = test::ReadFile(dir / "BIG.ZIP");
    test::WorkingDirectory inside(dir.Path());
    EXPECT_EQ(test::RunWhole({"*.ZIP"}), 0);
    const std::vector<ByteString> rows = test::Rows(1, 25);
    const auto line = std::find_if(rows.begin(), rows.end(), [](const ByteString& row) {
        return row.rfind("Stamped ", 0) == 0;
    });
    ASSERT_NE(line, rows.end());
    // The path as the DOS view names it, padded to its column, then the newest entry's moment.
    EXPECT_NE(line->find("\\BIG.ZIP "), ByteString::npos) << *line;
    EXPECT_TRUE(line->ends_with(" 01-06-01 10:20:30")) << *line;
    EXPECT_EQ(test::ModifiedTime(dir / "BIG.ZIP"), test::LocalSeconds(2001, 1, 6, 10, 20, 30));
    EXPECT_EQ(test::ReadFile(dir / "BIG.ZIP"), bytes);
}

TEST_P(BigEntriesTest, NoMoreHeadersAreAskedAheadAtOnceThanTheBound) {
    constexpr int Entries = 3 * static_cast<int>(PieceDepth);
    MakeWithZipfile(dir / "MANY.ZIP", Entries, 40000);
    Asked asked;
    EXPECT_EQ(WalkMoments(test::DosPathOf(dir / "MANY.ZIP"), &asked), ZipfileMoments(Entries));
    EXPECT_EQ(asked.most, PieceDepth);
}

// A search over archives of big entries: once the first walk has read its directory, the headers of
// the archives read ahead after it are asked with its own (through the ring), and each walk still
// gives its own entries, whichever way its headers came.
TEST_P(BigEntriesTest, TheHeadersOfTheArchivesAheadAreAskedWithAWalksOwn) {
    constexpr int Entries = 4;
    for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP"}) {
        MakeWithZipfile(dir / name, Entries, 40000);
    }
    // Headers past big entries, and the directory's start: those of one archive.
    constexpr std::size_t OwnPieces = Entries;
    const bool ring = GetParam() != Way::Plainly && HostRingInUse();
    std::size_t archives = 0;
    for (std::int16_t found = DosFindFirst(test::DosPathOf(dir.Path()) + "\\*.ZIP", 0); found == 0;
         found = DosFindNext()) {
        const std::string name =
            test::DosPathOf(dir.Path()) + "\\" + DosCurrentSearchRecord()->name;
        std::vector<std::uint32_t> moments;
        for (std::int16_t status = ArchiveOpen(name, "*.*"); status == 0; status = ArchiveNext()) {
            moments.push_back(CurrentMoment());
            if (archives == 0 && moments.size() == 1) {
                EXPECT_EQ(PiecesAsked(), ring ? 3 * OwnPieces : OwnPieces);
            }
        }
        ArchiveClose();
        EXPECT_EQ(moments, ZipfileMoments(Entries)) << name;
        ++archives;
    }
    EXPECT_EQ(archives, 3u);
}

// The last bytes of an archive give its headers' offsets where they hold its directory whole.
TEST_P(BigEntriesTest, TheOffsetsInATailAreThoseOfItsDirectory) {
    MakeWithZipfile(dir / "T.ZIP", 3, 40000);
    const std::string bytes = test::ReadFile(dir / "T.ZIP");
    const auto tailOf = [](const std::string& file) {
        const std::string tail = file.substr(file.size() - TailSize);
        return std::vector<std::uint8_t>(tail.begin(), tail.end());
    };
    std::vector<std::uint64_t> offsets;
    std::vector<std::uint8_t> tail = tailOf(bytes);
    ASSERT_TRUE(ZipOffsetsInTail(tail, bytes.size(), offsets));
    const std::uint64_t entry = 30 + 10 + 40000; // a local header, its name "E00000.BIN", its data
    EXPECT_EQ(offsets, (std::vector<std::uint64_t>{0, entry, 2 * entry, 3 * entry}));
    // A tail too short to hold the directory, an end record with a comment, or one that puts the
    // directory elsewhere than before it, gives nothing.
    EXPECT_FALSE(ZipOffsetsInTail({tail.data() + tail.size() - 100, 100}, bytes.size(), offsets));
    std::vector<std::uint8_t> commented = tail;
    commented[commented.size() - 2] = 1;
    EXPECT_FALSE(ZipOffsetsInTail(commented, bytes.size(), offsets));
    EXPECT_FALSE(ZipOffsetsInTail(tail, bytes.size() + 1, offsets));
}

// The directory of a wide archive is not held for reading ahead: its memory stays bounded.
TEST_P(BigEntriesTest, AWideArchiveIsWalkedWithoutItsHeadersAskedAhead) {
    const std::string script =
        "import zipfile, sys\n"
        "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
        "    z.writestr(zipfile.ZipInfo('BIG', (2001, 1, 1, 0, 0, 0)), b'b' * 40000)\n"
        "    for i in range(9000):\n"
        "        z.writestr(zipfile.ZipInfo('E%d' % i, (2002, 2, 2, 0, 0, 0)), b'e')\n";
    test::WriteFile(dir / "wide.py", script);
    ASSERT_EQ(
        std::system(
            ("python3 " + (dir / "wide.py").string() + " " + (dir / "WIDE.ZIP").string()).c_str()),
        0);
    Asked asked;
    const std::vector<std::uint32_t> moments =
        WalkMoments(test::DosPathOf(dir / "WIDE.ZIP"), &asked);
    ASSERT_EQ(moments.size(), 9001u);
    EXPECT_EQ(moments.back(), Moment(PackDate(2002, 2, 2), PackTime(0, 0, 0)));
    EXPECT_EQ(asked.most, 0u);
}

// Small entries are read a block at a time, as before: their headers lie near one another, so
// none is asked ahead, and the directory is not read.
TEST_P(BigEntriesTest, AnArchiveOfSmallEntriesIsReadInBlocksAlone) {
    constexpr int Entries = 200;
    MakeWithZipfile(dir / "SMALL.ZIP", Entries, 1000);
    Asked asked;
    EXPECT_EQ(WalkMoments(test::DosPathOf(dir / "SMALL.ZIP"), &asked), ZipfileMoments(Entries));
    EXPECT_EQ(asked.most, 0u);
    // Each block begins at a header and holds every whole entry in it.
    const std::uint64_t perBlock = FileBlockSize / (30 + 10 + 1000);
    EXPECT_LE(asked.reads, (Entries + perBlock - 1) / perBlock);
}

// An archive written to a stream gives its sizes after each entry's data: the walk reads the
// directory for them once, and then goes back to its next header a block at a time as before,
// whatever the directory's read left at hand.
TEST_P(BigEntriesTest, AnArchiveOfStreamedEntriesIsReadInBlocksPastItsDirectory) {
    constexpr int Entries = 60; // their directory's records fit in the last 4 KiB
    const std::string script =
        "import io, zipfile, sys\n"
        "class Stream(io.RawIOBase):\n"
        "    def __init__(self, f): self.f = f\n"
        "    def writable(self): return True\n"
        "    def write(self, b): return self.f.write(b)\n"
        "with open(sys.argv[1], 'wb') as f, zipfile.ZipFile(Stream(f), 'w') as z:\n"
        "    for i in range(" +
        std::to_string(Entries) +
        "):\n"
        "        z.writestr(zipfile.ZipInfo('E%05d.BIN' % i, (2001, 1, 1 + i % 28, 0, 0, 0)),\n"
        "                   b'd' * 2000)\n";
    test::WriteFile(dir / "streamed.py", script);
    ASSERT_EQ(std::system(("python3 " + (dir / "streamed.py").string() + " " +
                           (dir / "STREAMED.ZIP").string())
                              .c_str()),
              0);
    Asked asked;
    const std::vector<std::uint32_t> moments =
        WalkMoments(test::DosPathOf(dir / "STREAMED.ZIP"), &asked);
    ASSERT_EQ(moments.size(), static_cast<std::size_t>(Entries));
    EXPECT_EQ(moments[27], Moment(PackDate(2001, 1, 28), PackTime(0, 0, 0)));
    // The first block, the directory's end, and from the second header on, blocks that each begin
    // at a header and hold every whole entry in it (with its 16-byte descriptor).
    const std::uint64_t perBlock = FileBlockSize / (30 + 10 + 2000 + 16);
    EXPECT_LE(asked.reads, 2 + (Entries - 1 + perBlock - 1) / perBlock);
}

// Where the directory is not held (its end record claims more records than are held for it), each
// header past a big entry is read alone, not with a block's worth of the data after it.
TEST_P(BigEntriesTest, AHeaderPastABigEntryIsReadAloneWhereNoneIsAskedAhead) {
    std::vector<ZipEntry> entries(4);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i].name = "E" + std::to_string(i);
        entries[i].date = PackDate(2001, 1, 1 + static_cast<int>(i));
        entries[i].data = std::string(100000, 'd');
    }
    std::string bytes = test::ZipArchive(entries);
    const std::size_t end = bytes.size() - 22;
    bytes.replace(end + 8, 4, "\x28\x23\x28\x23"); // 9,000 records, on this disk and in all
    Asked asked;
    const std::vector<std::uint32_t> moments = WalkMoments(Place("WIDE.ZIP", bytes), &asked);
    ASSERT_EQ(moments.size(), 4u);
    EXPECT_EQ(moments[3], Moment(PackDate(2001, 1, 4), PackTime(4, 5, 6)));
    EXPECT_EQ(asked.most, 0u);
    // The first block, the end record's tail, a block where the walk comes back from there, and
    // two headers (the count's own read of its figures is some hundred bytes).
    EXPECT_LE(asked.bytes, 2 * FileBlockSize + TailSize + 2 * PieceSize + 2048);
}

// Three entries, the first two big; the directory's record for the second says where it stands.
// Inside the big data lies a header that is no entry's, dated apart, where the directory may
// point instead.
std::string ThreeEntries(std::int64_t secondAt) {
    ZipEntry entries[3];
    const std::uint16_t days[3] = {PackDate(2001, 2, 3), PackDate(2002, 3, 4),
                                   PackDate(2003, 4, 5)};
    ZipEntry stray;
    stray.name = "STRAY";
    stray.date = PackDate(2099, 9, 9);
    const std::string strayHeader = ZipLocalHeader(stray) + stray.data;
    std::string out;
    std::string directory;
    std::vector<std::uint32_t> offsets;
    for (int i = 0; i < 3; ++i) {
        entries[i].name = "E" + std::to_string(i);
        entries[i].date = days[i];
        entries[i].data = i < 2 ? std::string(100000, 'd') : "small";
        if (i < 2) {
            entries[i].data.replace(60000, strayHeader.size(), strayHeader);
        }
        offsets.push_back(static_cast<std::uint32_t>(out.size()));
        out += ZipLocalHeader(entries[i]) + entries[i].data;
    }
    offsets[1] = secondAt < 0 ? offsets[1] : static_cast<std::uint32_t>(secondAt);
    for (int i = 0; i < 3; ++i) {
        directory += ZipCentralRecord(entries[i], offsets[i]);
    }
    return out + directory +
           test::ZipEndRecord(3, directory.size(), static_cast<std::uint32_t>(out.size()));
}

TEST_P(BigEntriesTest, TheWalksOwnStepsWinWhereTheDirectoryPointsElsewhere) {
    const std::size_t strayInFirst = 30 + 2 + 60000; // behind the first header and name
    const std::size_t strayInSecond = 2 * (30 + 2) + 100000 + 60000;
    // The headers asked ahead once the first entry is read: each after a big entry, and none
    // past the directory.
    const struct {
        const char* what;
        std::int64_t secondAt;
        std::size_t asked;
    } cases[] = {
        {"where it is", -1, 2},
        {"at a header in the first entry's data", static_cast<std::int64_t>(strayInFirst), 2},
        {"at a header in its own data", static_cast<std::int64_t>(strayInSecond), 2},
        {"past the end of the file", 0xFFFFFF00, 1},
    };
    const std::vector<std::uint32_t> real = {
        Moment(PackDate(2001, 2, 3), PackTime(4, 5, 6)),
        Moment(PackDate(2002, 3, 4), PackTime(4, 5, 6)),
        Moment(PackDate(2003, 4, 5), PackTime(4, 5, 6)),
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = ThreeEntries(c.secondAt);
        ASSERT_EQ(bytes.substr(strayInFirst, 4), "PK\x03\x04");
        ASSERT_EQ(bytes.substr(strayInSecond, 4), "PK\x03\x04");
        Asked asked;
        EXPECT_EQ(WalkMoments(Place("THREE.ZIP", bytes), &asked), real);
        EXPECT_EQ(asked.atFirst, c.asked);
    }
}

// Cut anywhere, the archive gives the entries whose headers stand whole before the cut, as a
// walk from header to header finds them: with the end records gone, nothing is asked ahead.
TEST_P(BigEntriesTest, AnArchiveCutShortGivesTheEntriesBeforeTheCut) {
    MakeWithZipfile(dir / "CUT.ZIP", 4, 50000);
    const std::string whole = test::ReadFile(dir / "CUT.ZIP");
    const std::vector<std::uint32_t> all = ZipfileMoments(4);
    const std::size_t header = 30 + 10;       // the fixed part and the name
    const std::size_t entry = header + 50000; // and the data
    for (std::size_t cut :
         {entry - 1, entry + 20, entry + header, 2 * entry + 100, 4 * entry, whole.size() - 1}) {
        SCOPED_TRACE(cut);
        const std::size_t headers = std::min<std::size_t>(4, (cut + entry - header) / entry);
        const std::vector<std::uint32_t> expected(all.begin(), all.begin() + headers);
        EXPECT_EQ(WalkMoments(Place("CUT.ZIP", whole.substr(0, cut))), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(RingOrPlain, BigEntriesTest,
                         ::testing::Values(Way::Plainly, Way::ThroughTheRing),
                         [](const auto& info) {
                             return info.param == Way::Plainly ? "Plainly" : "ThroughTheRing";
                         });

} // namespace
} // namespace korvane
