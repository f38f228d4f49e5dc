// LZH, ARJ and ZOO archives, which only their content chooses: the same bytes damaged where each
// walk must stop, with a ZIP appended to them, and files of no layout.
#include "archive/ArchiveFormats.h"

#include "archive/ArchiveBytes.h"

namespace korvane {
namespace {

using test::ArchiveFormatsTest;
using test::At32;
using test::Fixture;
using test::Set32;
using test::Stamp;

// Pairs a change to a fixture's bytes with the number of entries a walk must still give, and
// checks the reader against the whole table. Each row's lambda captures nothing, so it converts to
// a plain function pointer, and it edits a fresh copy of its fixture, so no row sees another's
// damage. The two helpers find later headers by following links and sizes in the bytes, so they
// must run before those fields are changed. The remaining tests walk archives with a ZIP behind
// them and files with no usable header.
struct Damage {
    const char* what;
    const char* fixture;
    void (*apply)(std::string& bytes);
    std::size_t entries;
};

// The ZOO fixture's directory entries: the first at 34, each naming the next at byte 6.
std::size_t ZooEntryAt(const std::string& bytes, int index) {
    // Index 0 gives 34 without reading a link. Links are followed unchecked, so the chain must be
    // whole up to index; deleted entries count as steps too.
    std::size_t at = 34;
    for (int i = 0; i < index; ++i) {
        at = At32(bytes, at + 6);
    }
    return at;
}

// The second LZH header of a level-0 archive made by the tool.
std::size_t SecondLzhHeader(const std::string& bytes) {
    // The first byte leaves out itself and the checksum byte, hence the 2; the packed size at byte
    // 7 steps over the data. A first byte of 31 and 100 packed bytes would give 133.
    return 2 + static_cast<std::uint8_t>(bytes[0]) + At32(bytes, 7);
}

// Entries ahead of the damage still count. The ZOO chain has four entries with the second deleted:
// a bad link in the third leaves 2, but a missing tag on the third leaves 1.
const Damage Damages[] = {
    {"the chain names a place behind it", "HANDZOO.ZOO",
     [](std::string& b) { Set32(b, ZooEntryAt(b, 2) + 6, 34); }, 2},
    {"the chain names its own entry", "HANDZOO.ZOO", [](std::string& b) { Set32(b, 34 + 6, 34); },
     1},
    {"the chain names a place inside its own entry", "HANDZOO.ZOO",
     [](std::string& b) { Set32(b, 34 + 6, 40); }, 1},
    {"the chain names a place past the end", "HANDZOO.ZOO",
     [](std::string& b) { Set32(b, 34 + 6, 0xFFFFFFF0); }, 1},
    {"a deleted entry counts once it is not", "HANDZOO.ZOO",
     [](std::string& b) { b[ZooEntryAt(b, 1) + 30] = 0; }, 4},
    {"the deleted entry is the last", "HANDZOO.ZOO",
     [](std::string& b) { Set32(b, ZooEntryAt(b, 1) + 6, 34); }, 1},
    {"an entry without its tag ends the chain", "HANDZOO.ZOO",
     [](std::string& b) { b[ZooEntryAt(b, 2)] = 0; }, 1},
    {"the first entry's place and its negation disagree", "HANDZOO.ZOO",
     [](std::string& b) { Set32(b, 28, 0); }, 0},
    {"the first entry's place stands inside the archive header", "HANDZOO.ZOO",
     [](std::string& b) {
         // The place and its negation still agree, so only the place itself can end the walk.
         Set32(b, 24, 20);
         Set32(b, 28, 0u - 20);
     },
     0},
    {"no archive header", "HANDZOO.ZOO", [](std::string& b) { b[20] = 0; }, 0},
    {"a level-0 checksum that does not add up", "LHTOOL0.LZH",
     [](std::string& b) { b[1] = static_cast<char>(b[1] + 1); }, 0},
    {"a header level past 2", "LHTOOL0.LZH",
     [](std::string& b) {
         // The checksum rises by the same 3 as the level byte, which was 0; otherwise the checksum
         // row would be tested again.
         b[20] = 3;
         b[1] = static_cast<char>(b[1] + 3);
     },
     0},
    {"a level-2 header whose first byte is zero is the end", "LHTOOL2.LZH",
     [](std::string& b) {
         const std::size_t second =
             Get16(reinterpret_cast<const std::uint8_t*>(b.data())) + At32(b, 7);
         // The size now reads 256, not zero: its low byte alone must end the walk.
         b[second] = 0;
         b[second + 1] = 1;
     },
     1},
    {"no method mark", "LHTOOL0.LZH", [](std::string& b) { b[2] = 'x'; }, 0},
    {"a second header cut short", "LHTOOL0.LZH",
     [](std::string& b) { b.resize(SecondLzhHeader(b) + 20); }, 1},
    {"a name longer than its header", "LHTOOL0.LZH",
     [](std::string& b) {
         // The name length goes from 9 to the whole header size, and the checksum follows by the
         // difference.
         b[21] = static_cast<char>(b[0]);
         b[1] = static_cast<char>(b[1] + b[0] - 9);
     },
     0},
    {"the end mark ends the walk", "LHTOOL0.LZH",
     [](std::string& b) { b.insert(SecondLzhHeader(b), 1, '\0'); }, 1},
    {"a level-2 header with bytes after its last extended header", "LHTOOL2.LZH",
     [](std::string& b) {
         const std::size_t size = Get16(reinterpret_cast<const std::uint8_t*>(b.data()));
         b.insert(size, 7, 'p');
         // Both size bytes are rewritten to take in the 7 added bytes, so the data is still found
         // behind them and all three entries count.
         b[0] = static_cast<char>(size + 7);
         b[1] = static_cast<char>((size + 7) >> 8);
     },
     3},
    {"a level-2 extended header smaller than its frame", "LHTOOL2.LZH",
     [](std::string& b) { b[24] = 2; }, 0},
    {"level-2 extended headers past the header's size", "LHTOOL2.LZH",
     [](std::string& b) { b[0] = 27; }, 0},
    {"a first header that is a file's, not the main one", "ARJTOOL.ARJ",
     [](std::string& b) { b[10] = 0; }, 0},
    {"a basic header past its longest", "ARJTOOL.ARJ",
     [](std::string& b) {
         const std::size_t second = b.find("alpha.txt") + 9;
         const std::size_t at = b.find("\x60\xEA", second);
         // 0x0A29 is 2601, written low byte first.
         b[at + 2] = static_cast<char>(0x29);
         b[at + 3] = static_cast<char>(0x0A);
     },
     1},
    {"a basic header past its longest, whole in the file", "HANDDOS.ARJ",
     [](std::string& b) {
         const std::size_t name = b.find("beta.dat");
         const std::size_t size = name - 32;
         // The padding goes in behind the name's closing zero and makes the header really 2601
         // bytes long, so its length is refused even though the file holds all of it.
         b.insert(name + 9, 2601 - static_cast<std::uint8_t>(b[size]), 'x');
         b[size] = static_cast<char>(0x29);
         b[size + 1] = static_cast<char>(0x0A);
     },
     1},
    {"an extended header is stepped over with its CRC", "HANDDOS.ARJ",
     [](std::string& b) {
         const std::size_t name = b.find("alpha.txt");
         const std::size_t extended = name - 26 + static_cast<std::uint8_t>(b[name - 32]);
         // Five bytes of content, a made-up CRC and a zero size that ends the list replace the old
         // zero size. The literal is split because the E after \x00 would be read as another hex
         // digit, and the length 13 keeps the zeros.
         b.replace(extended, 2,
                   std::string("\x05\x00"
                               "EXTRA"
                               "CRC!\x00\x00",
                               13));
     },
     3},
    {"an extended header that runs past the end", "HANDDOS.ARJ",
     [](std::string& b) {
         const std::size_t name = b.find("alpha.txt");
         const std::size_t extended = name - 26 + static_cast<std::uint8_t>(b[name - 32]);
         // As the high byte of the size this asks for at least 0x7F00 bytes, 32512.
         b[extended + 1] = '\x7F';
     },
     0},
    {"a name that does not end in its header", "HANDDOS.ARJ",
     [](std::string& b) {
         const std::size_t name = b.find("beta.dat");
         // Both the name's closing zero and the byte after it go, as a zero there would still end
         // the name.
         b.replace(name + 8, 2, "xx");
     },
     1},
    {"a second main header", "HANDDOS.ARJ",
     [](std::string& b) { b[b.find("beta.dat") - 30 + 6] = 2; }, 1},
};

TEST_F(ArchiveFormatsTest, DamagedHeadersEndTheWalkWhereTheySay) {
    for (const Damage& d : Damages) {
        std::string bytes = Fixture(d.fixture);
        d.apply(bytes);
        // This form of Walk also expects the open to give -1 where no entry is found.
        EXPECT_EQ(Walk("X.DAT", bytes).size(), d.entries) << d.what;
    }
}

// A file whose start holds an LZH, ARJ, ZOO or ARC archive and whose end a ZIP archive appended
// to it (its offsets not fixed): the name that chooses ZIP reads the ZIP, as its end records find
// it; every other name the archive at the start, whose header the first bytes show, as they
// would without the ZIP behind it.
TEST_F(ArchiveFormatsTest, AHeaderAtTheStartWinsOverAZipAppendedToIt) {
    test::ZipEntry appended;
    appended.name = "LATER.TXT";
    // The date differs from the ARC entry's 1999, so a walk that strayed into the ZIP would show.
    appended.date = test::PackDate(2030, 1, 2);
    appended.time = test::PackTime(3, 4, 6);
    const std::string zip = test::ZipArchive(&appended, 1);
    std::vector<std::string> starts = {
        test::ArcEntry("A.TXT", 2, test::PackDate(1999, 1, 2), 0, "data")};
    for (const char* fixture : test::Fixtures) {
        starts.push_back(Fixture(fixture));
    }
    for (const std::string& start : starts) {
        const std::vector<Stamp> alone = Walk("ALONE.DAT", start);
        // Without this, two empty walks would compare equal below and prove nothing.
        ASSERT_FALSE(alone.empty());
        for (const char* name : {"X.LZH", "X.EXE", "X.ARC"}) {
            EXPECT_EQ(Walk(name, start + zip), alone) << name;
        }
        EXPECT_EQ(Walk("X.ZIP", start + zip), std::vector<Stamp>{"2030-01-02 03:04:06"});
    }
}

TEST_F(ArchiveFormatsTest, OtherFilesHaveNoEntries) {
    // Some of these begin like an archive but stop before a full header. The last needs its length
    // given, as its leading zeros would end a plain literal.
    for (const std::string& bytes :
         {std::string("plain text\n"), std::string(), std::string("ZOO 2.10 Archive.\x1a"),
          std::string("\x60\xEA"), std::string("\0\0-lh5-", 7)}) {
        EXPECT_TRUE(Walk("TEXT.TXT", bytes).empty()) << bytes;
    }
}

} // namespace
} // namespace korvane
