// LZH, ARJ and ZOO archives, which only their content chooses: archives of real tools and
// hand-made ones, as committed, and the same bytes damaged where each walk must stop.
#include "archive/ArchiveReader.h"
#include "archive/LittleEndian.h"
#include "run/ProgramReset.h"
#include "support_lib/TestSupport.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace korvane {
namespace {

// A stamp as "YYYY-MM-DD HH:MM:SS".
using Stamp = std::string;

Stamp StampText(int year, int month, int day, int hour, int minute, int second) {
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour,
                  minute, second);
    return text;
}

// The dates an independent reader listed, "YYYY-MM-DD HH:MM:SS name" in universal time, to the
// two seconds a DOS time keeps.
std::vector<Stamp> Listed(const std::string& fixture) {
    std::ifstream in(test::FixturePath("archive/fixtures/" + fixture + ".dates"));
    std::vector<Stamp> stamps;
    for (std::string line; std::getline(in, line);) {
        int year, month, day, hour, minute, second;
        if (std::sscanf(line.c_str(), "%d-%d-%d %d:%d:%d", &year, &month, &day, &hour, &minute,
                        &second) == 6) {
            stamps.push_back(StampText(year, month, day, hour, minute, second - second % 2));
        }
    }
    return stamps;
}

std::string Fixture(const std::string& name) {
    return test::ReadFile(test::FixturePath("archive/fixtures/" + name));
}

void Set32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<char>(value >> (8 * i));
    }
}

std::uint32_t At32(const std::string& bytes, std::size_t at) {
    return Get32(reinterpret_cast<const std::uint8_t*>(bytes.data() + at));
}

class ArchiveFormatsTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetProgram(); }
    void TearDown() override { ArchiveClose(); }

    // Walks the bytes as an archive of this name to its end and closes it; the open's status is
    // 0 where it found a first entry.
    std::vector<Stamp> Walk(const std::string& name, const std::string& bytes,
                            std::int16_t& openStatus) {
        test::WriteFile(dir / name, bytes);
        std::vector<Stamp> stamps;
        openStatus = ArchiveOpen(test::DosPathOf(dir / name), "*.*");
        for (std::int16_t status = openStatus; status == 0; status = ArchiveNext()) {
            std::int16_t month, day, year, hour, minute, second;
            EntryDate(month, day, year);
            EntryTime(hour, minute, second);
            stamps.push_back(StampText(year, month, day, hour, minute, second));
        }
        EXPECT_EQ(ArchiveNext(), -1);
        ArchiveClose();
        return stamps;
    }

    std::vector<Stamp> Walk(const std::string& name, const std::string& bytes) {
        std::int16_t openStatus = 0;
        std::vector<Stamp> stamps = Walk(name, bytes, openStatus);
        EXPECT_EQ(openStatus, stamps.empty() ? -1 : 0) << name;
        return stamps;
    }

    test::TempDir dir;
};

const char* const Fixtures[] = {"LHTOOL0.LZH", "LHTOOL1.LZH", "LHTOOL2.LZH",
                                "HANDLZ0.LZH", "HANDLZ1.LZH", "HANDLZ2.LZH",
                                "ARJTOOL.ARJ", "HANDDOS.ARJ", "HANDZOO.ZOO"};

TEST_F(ArchiveFormatsTest, ArchivesYieldTheListedDatesInOrderWhateverTheirNames) {
    test::ScopedEnvironment zone("TZ", "UTC0");
    for (const char* name : Fixtures) {
        const std::vector<Stamp> listed = Listed(name);
        ASSERT_EQ(listed.size(), 3u) << name;
        for (const char* as : {name, "PLAIN.ZIP", "PLAIN.ARC", "OTHER.DAT"}) {
            EXPECT_EQ(Walk(as, Fixture(name)), listed) << name << " as " << as;
        }
    }
}

// A moment in universal time is shown as the local time it was; a DOS time is shown as stored.
TEST_F(ArchiveFormatsTest, UniversalMomentsAreReadAsLocalTimes) {
    test::ScopedEnvironment zone("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    const Stamp beta = "2023-11-02 18:45:12";
    const Stamp betaInZone = "2023-11-02 19:45:12";
    const struct {
        const char* fixture;
        Stamp expected;
    } cases[] = {
        {"LHTOOL0.LZH", beta},       {"LHTOOL1.LZH", beta},       {"HANDLZ1.LZH", beta},
        {"LHTOOL2.LZH", betaInZone}, {"HANDLZ2.LZH", betaInZone}, {"ARJTOOL.ARJ", betaInZone},
        {"HANDDOS.ARJ", beta},       {"HANDZOO.ZOO", beta},
    };
    for (const auto& c : cases) {
        const std::vector<Stamp> stamps = Walk("X.LZH", Fixture(c.fixture));
        ASSERT_EQ(stamps.size(), 3u) << c.fixture;
        EXPECT_EQ(stamps[1], c.expected) << c.fixture;
    }
    // The host named in each ARJ header decides: the same moment from a DOS host is a DOS time.
    std::string dosHost = Fixture("ARJTOOL.ARJ");
    // (The end mark, 60h EAh and a zero size, has no host.)
    for (std::size_t at = dosHost.find("\x60\xEA", 4);
         at != std::string::npos && at + 8 < dosHost.size();
         at = dosHost.find("\x60\xEA", at + 2)) {
        dosHost[at + 7] = 0;
    }
    const std::uint32_t moment = 1698950712; // beta's moment, seconds since 1970
    const Stamp asDosTime =
        StampText(1980 + static_cast<int>(moment >> 25), moment >> 21 & 15, moment >> 16 & 31,
                  moment >> 11 & 31, moment >> 5 & 63, (moment & 31) * 2);
    const std::vector<Stamp> stamps = Walk("X.ARJ", dosHost);
    ASSERT_EQ(stamps.size(), 3u);
    EXPECT_EQ(stamps[1], asDosTime);
}

struct Damage {
    const char* what;
    const char* fixture;
    void (*apply)(std::string& bytes);
    std::size_t entries;
};

// The ZOO fixture's directory entries: the first at 34, each naming the next at byte 6.
std::size_t ZooEntryAt(const std::string& bytes, int index) {
    std::size_t at = 34;
    for (int i = 0; i < index; ++i) {
        at = At32(bytes, at + 6);
    }
    return at;
}

// The second LZH header of a level-0 archive made by the tool.
std::size_t SecondLzhHeader(const std::string& bytes) {
    return 2 + static_cast<std::uint8_t>(bytes[0]) + At32(bytes, 7);
}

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
         Set32(b, 24, 20);
         Set32(b, 28, 0u - 20);
     },
     0},
    {"no archive header", "HANDZOO.ZOO", [](std::string& b) { b[20] = 0; }, 0},
    {"a level-0 checksum that does not add up", "LHTOOL0.LZH",
     [](std::string& b) { b[1] = static_cast<char>(b[1] + 1); }, 0},
    {"a header level past 2", "LHTOOL0.LZH",
     [](std::string& b) {
         b[20] = 3;
         b[1] = static_cast<char>(b[1] + 3);
     },
     0},
    {"a level-2 header whose first byte is zero is the end", "LHTOOL2.LZH",
     [](std::string& b) {
         const std::size_t second =
             Get16(reinterpret_cast<const std::uint8_t*>(b.data())) + At32(b, 7);
         b[second] = 0;
         b[second + 1] = 1;
     },
     1},
    {"no method mark", "LHTOOL0.LZH", [](std::string& b) { b[2] = 'x'; }, 0},
    {"a second header cut short", "LHTOOL0.LZH",
     [](std::string& b) { b.resize(SecondLzhHeader(b) + 20); }, 1},
    {"a name longer than its header", "LHTOOL0.LZH",
     [](std::string& b) {
         b[21] = static_cast<char>(b[0]);
         b[1] = static_cast<char>(b[1] + b[0] - 9);
     },
     0},
    {"the end mark ends the walk", "LHTOOL0.LZH",
     [](std::string& b) { b.insert(SecondLzhHeader(b), 1, '\0'); }, 1},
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
         b[at + 2] = static_cast<char>(0x29);
         b[at + 3] = static_cast<char>(0x0A);
     },
     1},
    {"a basic header past its longest, whole in the file", "HANDDOS.ARJ",
     [](std::string& b) {
         const std::size_t name = b.find("beta.dat");
         const std::size_t size = name - 32;
         b.insert(name + 9, 2601 - static_cast<std::uint8_t>(b[size]), 'x');
         b[size] = static_cast<char>(0x29);
         b[size + 1] = static_cast<char>(0x0A);
     },
     1},
    {"a name that does not end in its header", "HANDDOS.ARJ",
     [](std::string& b) {
         const std::size_t name = b.find("beta.dat");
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
        EXPECT_EQ(Walk("X.DAT", bytes).size(), d.entries) << d.what;
    }
}

TEST_F(ArchiveFormatsTest, OtherFilesHaveNoEntries) {
    for (const std::string& bytes :
         {std::string("plain text\n"), std::string(), std::string("ZOO 2.10 Archive.\x1a"),
          std::string("\x60\xEA"), std::string("\0\0-lh5-", 7)}) {
        EXPECT_TRUE(Walk("TEXT.TXT", bytes).empty()) << bytes;
    }
}

} // namespace
} // namespace korvane
