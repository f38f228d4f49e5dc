#include "archive/ArchiveReader.h"

#include "ArchiveBytes.h"
#include "dos/Dos.h"
#include "run/ProgramReset.h"
#include "support_lib/TestSupport.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace korvane {
namespace {

using test::ArcEntry;
using test::PackDate;
using test::PackTime;
using test::ZipArchive;
using test::ZipEntry;
using test::ZipLocalHeader;

ZipEntry Named(const std::string& name, std::uint16_t flags = 0, const std::string& data = "data") {
    ZipEntry entry;
    entry.name = name;
    entry.flags = flags;
    entry.data = data;
    return entry;
}

ZipEntry WithExtra(ZipEntry entry, const std::string& extra) {
    entry.extra = extra;
    return entry;
}

ZipEntry Dated(ZipEntry entry, std::uint16_t date, std::uint16_t time) {
    entry.date = date;
    entry.time = time;
    return entry;
}

struct Stamp {
    int year, month, day, hour, minute, second;
    bool operator==(const Stamp&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Stamp& s) {
    return out << s.year << "-" << s.month << "-" << s.day << " " << s.hour << ":" << s.minute
               << ":" << s.second;
}

Stamp CurrentStamp() {
    std::int16_t month, day, year, hour, minute, second;
    EntryDate(month, day, year);
    EntryTime(hour, minute, second);
    return {year, month, day, hour, minute, second};
}

struct WalkResult {
    std::int16_t openStatus;
    std::vector<Stamp> stamps;
};

class ArchiveReaderTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetProgram(); }
    void TearDown() override { ArchiveClose(); }

    std::string Place(const std::string& name, const std::string& bytes) {
        test::WriteFile(dir / name, bytes);
        return test::DosPathOf(dir / name);
    }

    // Walks an archive to its end and closes it.
    static WalkResult Walk(const std::string& dosName, const std::string& mask = "*.*") {
        WalkResult result{ArchiveOpen(dosName, mask), {}};
        for (std::int16_t status = result.openStatus; status == 0; status = ArchiveNext()) {
            result.stamps.push_back(CurrentStamp());
        }
        EXPECT_EQ(ArchiveNext(), -1);
        ArchiveClose();
        return result;
    }

    test::TempDir dir;
};

// The dates an independent reader listed when the fixture was made: "YYYY-MM-DD HH:MM[:SS]".
std::vector<Stamp> ListedStamps(const std::filesystem::path& listing, bool& hasSeconds) {
    std::ifstream in(listing);
    std::vector<Stamp> stamps;
    std::string date, time;
    std::string rest;
    while (in >> date >> time && std::getline(in, rest)) {
        Stamp s{};
        std::sscanf(date.c_str(), "%d-%d-%d", &s.year, &s.month, &s.day);
        hasSeconds = std::sscanf(time.c_str(), "%d:%d:%d", &s.hour, &s.minute, &s.second) == 3;
        stamps.push_back(s);
    }
    return stamps;
}

TEST_F(ArchiveReaderTest, ArchivesOfRealToolsYieldTheListedDatesInOrder) {
    for (const char* name :
         {"INFOZIP.ZIP", "SEVENZIP.ZIP", "BSDTAR.ZIP", "JARTOOL.ZIP", "PYFILE.ZIP", "PYSTREAM.ZIP",
          "PYZIP64.ZIP", "PYSTR64.ZIP", "ARCTOOL.ARC"}) {
        std::filesystem::path fixture = test::FixturePath(std::string("archive/fixtures/") + name);
        bool hasSeconds = true;
        std::vector<Stamp> listed = ListedStamps(fixture.string() + ".dates", hasSeconds);
        ASSERT_EQ(listed.size(), 3u) << name;
        WalkResult walk = Walk(Place(name, test::ReadFile(fixture)));
        EXPECT_EQ(walk.openStatus, 0) << name;
        if (!hasSeconds) {
            for (Stamp& s : walk.stamps) {
                s.second = 0;
            }
        }
        EXPECT_EQ(walk.stamps, listed) << name;
    }
}

// A self-extractor's program before the archive, its offsets fixed (ZIPSFX.EXE) and not
// (NOFIXSFX.EXE, whose sizes come after the data), and archives under the other one's name, each
// also under a name that chooses the other layout: the walk gives every entry the independent
// listing gives, in order.
TEST_F(ArchiveReaderTest, ArchivesTheContentFindsYieldTheListedDatesInOrder) {
    const struct {
        const char* fixture;
        const char* name;
    } cases[] = {
        {"ZIPSFX.EXE", "ZIPSFX.EXE"},     {"ZIPSFX.EXE", "ZIPSFX.ZIP"},
        {"NOFIXSFX.EXE", "NOFIXSFX.EXE"}, {"NOFIXSFX.EXE", "NOFIXSFX.ZIP"},
        {"JARTOOL.JAR", "JARTOOL.JAR"},   {"INFOZIP.ZIP", "INFOZIP.ARC"},
        {"PYSTREAM.ZIP", "PYSTREAM.ARC"}, {"ARCTOOL.ARC", "ARCTOOL.ZIP"},
    };
    for (const auto& c : cases) {
        std::filesystem::path fixture =
            test::FixturePath(std::string("archive/fixtures/") + c.fixture);
        bool hasSeconds = true;
        std::vector<Stamp> listed = ListedStamps(fixture.string() + ".dates", hasSeconds);
        ASSERT_GE(listed.size(), 3u) << c.fixture;
        WalkResult walk = Walk(Place(c.name, test::ReadFile(fixture)));
        EXPECT_EQ(walk.openStatus, 0) << c.name;
        if (!hasSeconds) {
            for (Stamp& s : walk.stamps) {
                s.second = 0;
            }
        }
        EXPECT_EQ(walk.stamps, listed) << c.name;
    }
}

struct ZipCase {
    const char* what;
    std::string bytes;
    const char* mask;
    std::size_t entries;
};

std::string ThreeEntries(ZipEntry a, ZipEntry b, ZipEntry c, std::size_t descriptor = 16) {
    ZipEntry entries[] = {a, b, c};
    return ZipArchive(entries, 3, descriptor);
}

// A streamed entry after a, with a central directory that lists only a.
std::string NoRecordForStreamed(const ZipEntry& a, const ZipEntry& streamed) {
    std::string locals = ZipLocalHeader(a) + a.data + ZipLocalHeader(streamed) + streamed.data;
    test::Put32(locals, 0x08074B50);
    locals += std::string(12, '\0');
    std::string directory = test::ZipCentralRecord(a, 0);
    return locals + directory +
           test::ZipEndRecord(1, directory.size(), static_cast<std::uint32_t>(locals.size()));
}

TEST_F(ArchiveReaderTest, ZipWalksStopWhereTheHeadersSay) {
    ZipEntry a = Named("A.TXT");
    ZipEntry b = Named("B.DOC");
    ZipEntry c = Named("C.TXT");
    ZipEntry streamed = Named("S.TXT", 8, "streamed");
    ZipEntry nearWrap = a;
    nearWrap.sizeField = 0xFFFFFFF0;
    std::string longBase(100, 'L');
    ZipEntry longName = Named(longBase + ".TXT");
    std::string three = ThreeEntries(a, b, c);
    const ZipCase cases[] = {
        {"three entries, then the central directory", three, "*.*", 3},
        {"a 9-byte extra field", ThreeEntries(a, WithExtra(Named("E"), "123456789"), c), "*.*", 3},
        {"an empty name", ThreeEntries(a, Named(""), c), "*.*", 3},
        {"directory parts and names without extension",
         ThreeEntries(Named("DOCS/READ.ME"), Named("NOEXT"), c), "*.*", 3},
        {"an entry the mask does not select ends the walk", three, "*.TXT", 1},
        {"bit 3, descriptor with signature", ThreeEntries(a, streamed, c, 16), "*.*", 3},
        {"bit 3, descriptor without signature", ThreeEntries(a, streamed, c, 12), "*.*", 3},
        {"bit 3 without a central directory lands in the data",
         ZipLocalHeader(a) + a.data + ZipLocalHeader(streamed) + streamed.data, "*.*", 2},
        {"bit 3 without a record for its offset", NoRecordForStreamed(a, streamed), "*.*", 2},
        {"a size near 2^32 never goes back", ZipLocalHeader(nearWrap) + three, "*.*", 1},
        {"a header cut short", three.substr(0, ZipLocalHeader(a).size() + 4 + 20), "*.*", 1},
        {"a name cut short", three.substr(0, ZipLocalHeader(a).size() + 4 + 32), "*.*", 1},
        {"a name past 98 bytes is compared on its first 98", ThreeEntries(a, longName, c), "*.TXT",
         1},
        {"a name past 98 bytes is passed over whole", ThreeEntries(a, longName, c), "*.*", 3},
        // Its first 98 bytes have no extension, as "*" asks: the whole name is read to get past it.
        {"a name past 98 bytes is read whole where the mask looks at it",
         ThreeEntries(Named("D"), longName, Named("E")), "*", 3},
        {"an executable before the archive, its offsets not fixed",
         "MZ" + std::string(60, '\0') + three, "*.*", 3},
    };
    for (const ZipCase& c : cases) {
        WalkResult walk = Walk(Place("X.ZIP", c.bytes), c.mask);
        EXPECT_EQ(walk.stamps.size(), c.entries) << c.what;
        EXPECT_EQ(walk.openStatus, c.entries > 0 ? 0 : -1) << c.what;
    }
}

void Put64(std::string& out, std::uint64_t value) {
    test::Put32(out, static_cast<std::uint32_t>(value));
    test::Put32(out, static_cast<std::uint32_t>(value >> 32));
}

// The archive with a comment after its end record.
std::string WithComment(std::string archive, const std::string& comment) {
    archive.resize(archive.size() - 2);
    test::Put16(archive, static_cast<std::uint32_t>(comment.size()));
    return archive + comment;
}

// The archive with a ZIP64 end record and its locator before the end record, giving these
// numbers for the central directory.
std::string WithZip64End(const std::string& archive, std::uint64_t entries, std::uint64_t size,
                         std::uint64_t start) {
    const std::size_t at = archive.size() - 22;
    std::string records;
    test::Put32(records, 0x06064B50);
    Put64(records, 44);
    test::Put16(records, 45);
    test::Put16(records, 45);
    test::Put32(records, 0);
    test::Put32(records, 0);
    Put64(records, entries);
    Put64(records, entries);
    Put64(records, size);
    Put64(records, start);
    test::Put32(records, 0x07064B50);
    test::Put32(records, 0);
    Put64(records, at);
    test::Put32(records, 1);
    return archive.substr(0, at) + records + archive.substr(at);
}

// Where the central directory of a plain hand-made archive starts, and how long it is.
std::uint64_t DirectoryStartOf(const std::string& archive) {
    const std::string end = archive.substr(archive.size() - 22);
    return static_cast<std::uint8_t>(end[16]) | static_cast<std::uint8_t>(end[17]) << 8 |
           static_cast<std::uint8_t>(end[18]) << 16 |
           static_cast<std::uint64_t>(static_cast<std::uint8_t>(end[19])) << 24;
}

// The end records tell where the central directory is; they come from the file and may lie.
TEST_F(ArchiveReaderTest, CentralDirectoryIsFoundAndItsNumbersAreNotTrusted) {
    ZipEntry a = Dated(Named("A.TXT"), PackDate(1995, 3, 4), PackTime(10, 20, 30));
    ZipEntry streamed = Dated(Named("S.TXT", 8, "streamed"), PackDate(2023, 7, 8), 0);
    ZipEntry c = Dated(Named("C.TXT"), PackDate(2001, 1, 2), 0);
    const std::string three = ThreeEntries(a, streamed, c);
    const std::uint64_t start = DirectoryStartOf(three);
    const std::uint64_t size = three.size() - 22 - start;
    const std::string fakeEnd = std::string("fake PK\x05\x06") + std::string(18, '\0');
    const ZipCase cases[] = {
        {"a comment", WithComment(three, "made by hand"), "*.*", 3},
        {"a comment that holds the end record's signature", WithComment(three, fakeEnd), "*.*", 3},
        {"a comment that holds an end record of its own, followed by more of the comment",
         WithComment(three,
                     test::ZipEndRecord(0, 0, static_cast<std::uint32_t>(three.size())) + "after"),
         "*.*", 3},
        {"a longest comment", WithComment(three, std::string(0xFFFF, 'c')), "*.*", 3},
        {"ZIP64 end records", WithZip64End(three, 3, size, start), "*.*", 3},
        {"ZIP64 end records that claim 2^40 entries and 2^62 bytes",
         WithZip64End(three, std::uint64_t{1} << 40, std::uint64_t{1} << 62, start), "*.*", 3},
        {"ZIP64 end records that put the directory past the end",
         WithZip64End(three, 3, size, std::uint64_t{1} << 62), "*.*", 2},
    };
    for (const ZipCase& c : cases) {
        WalkResult walk = Walk(Place("X.ZIP", c.bytes), c.mask);
        EXPECT_EQ(walk.stamps.size(), c.entries) << c.what;
    }
}

std::uint32_t Number32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 4; i-- > 0;) {
        value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
    }
    return value;
}

void SetNumber32(std::string& bytes, std::size_t at, std::uint32_t value) {
    std::string number;
    test::Put32(number, value);
    bytes.replace(at, 4, number);
}

// The archive as it stands behind by bytes of other data once its offsets are fixed: every
// local-header offset of the directory and the directory's start moved by as many.
std::string WithOffsetsMovedBy(std::string archive, std::uint32_t by) {
    const std::size_t end = archive.size() - 22;
    for (std::size_t at = Number32(archive, end + 16); at < end;
         at += 46 + (Number32(archive, at + 28) & 0xFFFF) + (Number32(archive, at + 30) & 0xFFFF) +
               (Number32(archive, at + 32) & 0xFFFF)) {
        SetNumber32(archive, at + 42, Number32(archive, at + 42) + by);
    }
    SetNumber32(archive, end + 16, Number32(archive, end + 16) + by);
    return archive;
}

// The archive with its end record giving the directory this size and start.
std::string WithEndSaying(std::string archive, std::uint32_t size, std::uint32_t start) {
    SetNumber32(archive, archive.size() - 22 + 12, size);
    SetNumber32(archive, archive.size() - 22 + 16, start);
    return archive;
}

// Where no local header stands at the start, the first is found through the end records: the
// directory ends where the record after it stands, so where it really begins, against where
// they put it, is the length of the data before the archive whose offsets were not fixed; the
// first local header and each streamed entry's sizes are found that much later. End records
// that put the directory where it cannot be end the walk before it begins.
TEST_F(ArchiveReaderTest, AZipBehindOtherDataIsFoundThroughItsEndRecords) {
    ZipEntry a = Dated(Named("A.TXT"), PackDate(1995, 3, 4), PackTime(10, 20, 30));
    ZipEntry streamed = Dated(Named("S.TXT", 8, "streamed"), PackDate(2023, 7, 8), 0);
    ZipEntry c = Dated(Named("C.TXT"), PackDate(2001, 1, 2), 0);
    const std::string three = ThreeEntries(a, streamed, c);
    const auto start = static_cast<std::uint32_t>(DirectoryStartOf(three));
    const auto size = static_cast<std::uint32_t>(three.size() - 22 - start);
    const std::string stub = "MZ" + std::string(298, 'S');
    const auto behind = static_cast<std::uint32_t>(stub.size());
    const ZipCase cases[] = {
        {"offsets not fixed", stub + three, "*.*", 3},
        {"offsets fixed", stub + WithOffsetsMovedBy(three, behind), "*.*", 3},
        {"offsets not fixed, a comment", stub + WithComment(three, "made by hand"), "*.*", 3},
        {"offsets not fixed, ZIP64 end records whose locator points short",
         stub + WithZip64End(three, 3, size, start), "*.*", 3},
        {"an empty directory", stub + test::ZipEndRecord(0, 0, 0), "*.*", 0},
        {"the end record puts the directory elsewhere: the first header is not found",
         stub + WithEndSaying(three, size, 7), "*.*", 0},
        {"the directory's start past the end of the file",
         stub + WithEndSaying(three, size, 0xFFFFFF00), "*.*", 0},
        {"the directory begins later than it can: a negative shift",
         stub + WithEndSaying(three, size, start + behind + 1), "*.*", 0},
        {"the directory longer than all that stands before the end record",
         stub + WithEndSaying(three, 0xFFFFFF00, 0), "*.*", 0},
        {"ZIP64 end records that put the directory past the end",
         stub + WithZip64End(three, 3, size, std::uint64_t{1} << 62), "*.*", 0},
        {"only a local header, with no directory, behind the stub", stub + ZipLocalHeader(a), "*.*",
         0},
    };
    for (const char* name : {"X.ZIP", "X.EXE"}) {
        for (const ZipCase& c : cases) {
            WalkResult walk = Walk(Place(name, c.bytes), c.mask);
            EXPECT_EQ(walk.stamps.size(), c.entries) << name << ": " << c.what;
            EXPECT_EQ(walk.openStatus, c.entries > 0 ? 0 : -1) << name << ": " << c.what;
        }
    }
    WalkResult walk = Walk(Place("X.EXE", stub + three));
    EXPECT_EQ(walk.stamps,
              (std::vector<Stamp>{
                  {1995, 3, 4, 10, 20, 30}, {2023, 7, 8, 0, 0, 0}, {2001, 1, 2, 0, 0, 0}}));
}

// A ZIP64 size that would take the position past what a file can hold still leaves its entry
// current; the walk ends at the next header read.
TEST_F(ArchiveReaderTest, AHugeZip64SizeEndsTheWalkAfterItsEntry) {
    ZipEntry huge = Dated(Named("HUGE.BIN"), PackDate(1999, 1, 1), 0);
    huge.sizeField = 0xFFFFFFFF;
    std::string extra;
    test::Put16(extra, 0x0001);
    test::Put16(extra, 16);
    Put64(extra, 1000);                  // uncompressed
    Put64(extra, ~std::uint64_t{0} - 9); // compressed: 2^64 - 10
    huge.extra = extra;
    ZipEntry later = Dated(Named("LATER.TXT"), PackDate(2024, 2, 2), 0);
    WalkResult walk = Walk(Place("X.ZIP", ZipLocalHeader(huge) + ZipLocalHeader(later)));
    ASSERT_EQ(walk.openStatus, 0);
    EXPECT_EQ(walk.stamps, (std::vector<Stamp>{{1999, 1, 1, 0, 0, 0}}));
}

ZipEntry Escaped(std::int64_t uncompressed, const std::string& extra) {
    ZipEntry entry = Dated(Named("BIG.BIN"), PackDate(1999, 1, 1), 0);
    entry.sizeField = 0xFFFFFFFF;
    entry.uncompressedField = uncompressed;
    entry.extra = extra;
    return entry;
}

// A ZIP64 extra field: tag 1, its length, then the sizes.
std::string Zip64Extra(std::initializer_list<std::uint64_t> sizes) {
    std::string extra;
    test::Put16(extra, 0x0001);
    test::Put16(extra, static_cast<std::uint32_t>(8 * sizes.size()));
    for (std::uint64_t size : sizes) {
        Put64(extra, size);
    }
    return extra;
}

// An escaped compressed size is taken from the ZIP64 extra field: with both sizes escaped it is
// the second of them; with only the compressed size escaped the extra holds that one alone.
TEST_F(ArchiveReaderTest, AnEscapedSizeComesFromTheZip64Extra) {
    const std::string data = "data"; // every entry's data: 4 bytes
    std::string otherTag;
    test::Put16(otherTag, 0x5455);
    test::Put16(otherTag, 5);
    otherTag += "12345";
    const struct {
        const char* what;
        ZipEntry entry;
        std::size_t entries;
    } cases[] = {
        {"both sizes escaped, uncompressed first", Escaped(-1, Zip64Extra({1000, 4})), 2},
        {"only the compressed size escaped", Escaped(1000, Zip64Extra({4})), 2},
        {"only the compressed size escaped, both sizes given", Escaped(1000, Zip64Extra({1000, 4})),
         2},
        {"another tag first", Escaped(-1, otherTag + Zip64Extra({1000, 4})), 2},
        {"both escaped but one size given: it is the uncompressed one",
         Escaped(-1, Zip64Extra({4})), 1},
        {"no ZIP64 extra: the escaped size stands", Escaped(-1, otherTag), 1},
    };
    const ZipEntry later = Dated(Named("LATER.TXT"), PackDate(2024, 2, 2), 0);
    for (const auto& c : cases) {
        const std::string bytes = ZipLocalHeader(c.entry) + data + ZipLocalHeader(later) + data;
        WalkResult walk = Walk(Place("X.ZIP", bytes));
        EXPECT_EQ(walk.stamps.size(), c.entries) << c.what;
    }
}

// A streamed entry, then an entry the central directory does not list: the gap to the next
// listed header fits no descriptor, so the descriptor is taken to be signed, 24 bytes long with
// the 8-byte sizes that a directory record with escaped sizes gives, and 16 without. The
// directory's ZIP64 extra is read up to 32 bytes long.
TEST_F(ArchiveReaderTest, ADescriptorWithoutAFittingGapIsSignedAndAsWideAsTheDirectorySays) {
    const ZipEntry streamed = Named("S.TXT", 8, "streamed");
    const ZipEntry unlisted = Dated(Named("U.TXT"), PackDate(2024, 2, 2), 0);
    const std::uint64_t size = streamed.data.size();
    const struct {
        const char* what;
        bool wide;
        std::string zip64Extra; // in the directory record, which then escapes both sizes
    } cases[] = {
        {"4-byte sizes", false, ""},
        {"8-byte sizes", true, Zip64Extra({size, size})},
        {"8-byte sizes, a 32-byte ZIP64 extra", true, Zip64Extra({size, size, 0, 0})},
    };
    for (const auto& c : cases) {
        std::string bytes = ZipLocalHeader(streamed) + streamed.data;
        test::Put32(bytes, 0x08074B50);
        test::Put32(bytes, 0);
        if (c.wide) {
            Put64(bytes, size);
            Put64(bytes, size);
        } else {
            test::Put32(bytes, static_cast<std::uint32_t>(size));
            test::Put32(bytes, static_cast<std::uint32_t>(size));
        }
        bytes += ZipLocalHeader(unlisted) + unlisted.data;
        std::string record = test::ZipCentralRecord(streamed, 0);
        if (!c.zip64Extra.empty()) {
            record.replace(20, 8, std::string(8, '\xFF'));
            record[30] = static_cast<char>(c.zip64Extra.size());
            record += c.zip64Extra;
        }
        const std::string end =
            test::ZipEndRecord(1, record.size(), static_cast<std::uint32_t>(bytes.size()));
        WalkResult walk = Walk(Place("X.ZIP", bytes + record + end));
        EXPECT_EQ(walk.stamps.size(), 2u) << c.what;
    }
}

TEST_F(ArchiveReaderTest, TheNameChoosesTheLayoutAndTheContentWhereItFindsNoHeader) {
    ZipEntry a = Named("A.TXT");
    std::string zip = ThreeEntries(a, a, a);
    std::string arc = ArcEntry("A.TXT", 2, 0, 0, "data") + "\x1A";
    // "Z" and then "I" in the third and second places from the end choose ZIP; anything else ARC.
    // Where the chosen layout finds no header at the start, the other one's may be there.
    // Where both are there (an ARC entry, then a ZIP archive that its end records find), the
    // name's layout is read.
    const std::string both = ArcEntry("A.TXT", 2, 0, 0, "data") + zip;
    for (const char* name : {"X.ZIP", "X.ZIX", "X.ZAP", "X.AIP", "X.IZP", "X.ZP"}) {
        const bool namesZip = name[2] == 'Z' && name[3] == 'I';
        EXPECT_EQ(Walk(Place(name, zip)).stamps.size(), 3u) << name;
        EXPECT_EQ(Walk(Place(name, arc)).stamps.size(), 1u) << name;
        EXPECT_EQ(Walk(Place(name, both)).stamps.size(), namesZip ? 3u : 1u) << name;
    }
    // A name without "." gets ".ARC".
    Place("ARCHIVE.ARC", arc);
    EXPECT_EQ(Walk(test::DosPathOf(dir / "ARCHIVE")).stamps.size(), 1u);
    // A local header at the start is read from there, though no directory says where it is.
    EXPECT_EQ(Walk(Place("LOCAL.ARC", ZipLocalHeader(a) + a.data)).stamps.size(), 1u);
    // Content that no layout finds a header in has no entries.
    EXPECT_EQ(Walk(Place("A.EXE", "MZ" + arc)).openStatus, -1);
    EXPECT_EQ(Walk(Place("T.ZIP", "plain text, no archive")).openStatus, -1);
    EXPECT_EQ(Walk(Place("E.ZIP", "")).openStatus, -1);
}

TEST_F(ArchiveReaderTest, OnlySeventyEightCharactersOfTheNameCount) {
    std::string prefix = test::DosPathOf(dir.Path()) + "\\";
    std::string stem = std::string(78 - prefix.size(), 'N');
    Place(stem + ".ARC", ArcEntry("A", 2, 0, 0, "") + "\x1A");
    // A "." at the 79th place or later does not count: ".ARC" is added to the first 78.
    EXPECT_EQ(Walk(prefix + stem + "NN").stamps.size(), 1u);
    EXPECT_EQ(Walk(prefix + stem + ".ZIP").stamps.size(), 1u);
}

struct ArcCase {
    const char* what;
    std::string bytes;
    const char* mask;
    std::size_t entries;
};

TEST_F(ArchiveReaderTest, ArcWalksStopWhereTheHeadersSay) {
    std::string a = ArcEntry("A.TXT", 2, PackDate(1999, 1, 2), 0, "0123456789");
    std::string b = ArcEntry("B.TXT", 8, 0, 0, "xyz");
    std::string shortHeader = ArcEntry("S.TXT", 1, 0, 0, "short data");
    std::string end = std::string("\x1A\x00", 2);
    const ArcCase cases[] = {
        {"two entries and the end mark", a + b + end, "*.*", 2},
        {"a method-1 entry's data follows 25 header bytes", a + shortHeader + b + end, "*.*", 3},
        {"the end mark, then fewer than 27 bytes", a + end + std::string(26, 'Q'), "*.*", 1},
        {"1Ah 1Ah ends the walk", a + "\x1A\x1A" + b, "*.*", 1},
        {"a first name byte outside 21h-7Eh", a + ArcEntry(" B", 2, 0, 0, ""), "*.*", 1},
        {"first name bytes 21h and 7Eh are names",
         ArcEntry("!A", 2, 0, 0, "") + ArcEntry("~B", 2, 0, 0, "") + end, "*.*", 2},
        {"a 12-character name is matched whole", ArcEntry("ABCDEFGH.TXT", 2, 0, 0, "") + end,
         "*.TXT", 1},
        {"a 13-character name is matched on 12", ArcEntry("ABCDEFGHIJK.M", 2, 0, 0, "") + end, "*",
         1},
        {"the mask ends the walk", a + b + end, "A.*", 1},
    };
    for (const ArcCase& c : cases) {
        WalkResult walk = Walk(Place("X.ARC", c.bytes), c.mask);
        EXPECT_EQ(walk.stamps.size(), c.entries) << c.what;
    }
}

TEST_F(ArchiveReaderTest, BytesAfterTheArcEndMarkCanMakeOneMoreEntry) {
    std::string a = ArcEntry("A.TXT", 2, 0, 0, "");
    // After 1Ah 00h the next 27 bytes read as a method-0 header with the 29-byte layout.
    std::string after = "Q" + std::string(12, '\0') + std::string(4, '\0');
    test::Put16(after, PackDate(2024, 5, 6));
    test::Put16(after, PackTime(7, 8, 10));
    after += std::string(6, '\0');
    WalkResult walk = Walk(Place("X.ARC", a + std::string("\x1A\x00", 2) + after));
    ASSERT_EQ(walk.stamps.size(), 2u);
    EXPECT_EQ(walk.stamps[1], (Stamp{2024, 5, 6, 7, 8, 10}));
}

TEST_F(ArchiveReaderTest, DatesAndTimesAreDecodedUntested) {
    // Before any walk the header buffer holds zeros.
    EXPECT_EQ(CurrentStamp(), (Stamp{1980, 0, 0, 0, 0, 0}));
    ZipEntry odd = Dated(Named("A"), 0, 0xFFFF);
    ZipEntry late = Dated(Named("B"), 0xFFFF, PackTime(23, 59, 58));
    ZipEntry entries[] = {odd, late};
    WalkResult walk = Walk(Place("X.ZIP", ZipArchive(entries, 2)));
    EXPECT_EQ(walk.stamps,
              (std::vector<Stamp>{{1980, 0, 0, 31, 63, 62}, {2107, 15, 31, 23, 59, 58}}));
}

TEST_F(ArchiveReaderTest, OpenRefusesNamesAndMasks) {
    std::string zip = Place("X.ZIP", ThreeEntries(Named("A"), Named("B"), Named("C")));
    struct Case {
        std::string name, mask;
        std::int16_t status;
    };
    const Case cases[] = {
        {"", "*.*", 3},
        {test::DosPathOf(dir.Path()) + "\\*.ZIP", "*.*", -1},
        {test::DosPathOf(dir.Path()) + "\\?.ZIP", "*.*", 3},
        {test::DosPathOf(dir.Path()) + "\\*?.ZIP", "*.*", -1}, // the first of them counts
        {test::DosPathOf(dir.Path()) + "\\?*.ZIP", "*.*", 3},
        {zip, "", -1},
        {zip, std::string("\0*.*", 4), -1},
        {test::DosPathOf(dir / "MISSING.ZIP"), "*.*", 2},
        {test::DosPathOf(dir / "NODIR" / "X.ZIP"), "*.*", 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ArchiveOpen(c.name, c.mask), c.status) << c.name;
        EXPECT_EQ(ArchiveNext(), -1) << c.name;
        ArchiveClose();
        // Nothing is left open that would refuse the next archive.
        EXPECT_EQ(Walk(zip).stamps.size(), 3u) << c.name;
    }
    // A zero byte ends the name: a wildcard behind it is never seen.
    EXPECT_EQ(Walk(zip + std::string("\0*", 2)).stamps.size(), 3u);
}

// Every walk takes its mask anew, one of the same length and a longer one cut to 12 included.
TEST_F(ArchiveReaderTest, EachOpenSelectsByTheMaskItIsGiven) {
    const std::string zip =
        Place("M.ZIP", ThreeEntries(Named("A.TXT"), Named("B.TXT"), Named("C.DOC")));
    const std::pair<std::string, std::size_t> masks[] = {
        {"*.TXT", 2},
        {"*.DOC", 0},
        {"*.*", 3},
        {"A.TXT", 1},
        {"?.TXT", 2},
        {"*.TXT", 2},
        {"*.DOC" + std::string(7, ' ') + "X", 0},
        {"*", 0},
    };
    for (const auto& [mask, selected] : masks) {
        EXPECT_EQ(Walk(zip, mask).stamps.size(), selected) << mask;
    }
}

TEST_F(ArchiveReaderTest, FollowsItsStateTable) {
    std::string good = Place("X.ZIP", ThreeEntries(Named("A"), Named("B"), Named("C")));
    std::string bad = Place("BAD.ZIP", "not an archive at all, just text");
    // Open while open ends the first walk; that archive stays open until closed.
    EXPECT_EQ(ArchiveOpen(good, "*.*"), 0);
    EXPECT_EQ(ArchiveOpen(good, "*.*"), -1);
    EXPECT_EQ(ArchiveNext(), -1);
    EXPECT_EQ(ArchiveNext(), -1);
    ArchiveClose();
    ArchiveClose();
    EXPECT_EQ(ArchiveNext(), -1);
    // A first header that fails leaves the archive open and refusing a second open.
    EXPECT_EQ(ArchiveOpen(bad, "*.*"), -1);
    EXPECT_EQ(ArchiveOpen(good, "*.*"), -1);
    ArchiveClose();
    // After a failed open nothing is open, and the next open walks as usual.
    EXPECT_EQ(ArchiveOpen(test::DosPathOf(dir / "MISSING.ZIP"), "*.*"), 2);
    EXPECT_EQ(ArchiveNext(), -1);
    EXPECT_EQ(Walk(good).stamps.size(), 3u);
}

int outsideQuestions = 0;
std::uint8_t OutsideHandler(std::uint16_t) {
    ++outsideQuestions;
    return 3;
}

TEST_F(ArchiveReaderTest, DeviceErrorsGiveTheirNumbersAndNoQuestion) {
    std::string zip = Place("X.ZIP", ThreeEntries(Named("A"), Named("B"), Named("C")));
    DosSetDeviceErrorHandler(OutsideHandler);
    outsideQuestions = 0;
    struct Case {
        std::uint16_t deviceError;
        std::int16_t status;
    };
    // Not ready (1 to 3) is the drive not ready; another device error gives its own number, kept
    // positive.
    for (Case c : {Case{1, 21}, Case{2, 21}, Case{3, 21}, Case{4, 4}, Case{12, 12}, Case{15, 15},
                   Case{0x9000, 0x7FFF}}) {
        DosInjectDeviceError(c.deviceError);
        EXPECT_EQ(ArchiveOpen(zip, "*.*"), c.status) << c.deviceError;
        EXPECT_EQ(DosGetDeviceErrorHandler(), &OutsideHandler);
        ArchiveClose();
    }
    // A device error in a read ends the walk; the archive stays open until closed. The reader
    // answers it while the archive is open, and hands the hook back when it closes.
    ASSERT_EQ(ArchiveOpen(zip, "*.*"), 0);
    DosInjectDeviceError(2);
    EXPECT_EQ(ArchiveNext(), -1);
    EXPECT_EQ(ArchiveOpen(zip, "*.*"), -1);
    ArchiveClose();
    EXPECT_EQ(DosGetDeviceErrorHandler(), &OutsideHandler);
    EXPECT_EQ(outsideQuestions, 0) << "the user was asked";
    EXPECT_EQ(Walk(zip).stamps.size(), 3u);
    EXPECT_EQ(DosGetDeviceErrorHandler(), &OutsideHandler);
}

} // namespace
} // namespace korvane
