// The built program over a folder of every kind of archive it reads, and a text file: each
// archive is stamped with its newest entry, whatever its name; a moment kept in universal time
// is stamped as that moment in any zone.
#include "run/ProgramRuns.h"
#include "support_lib/TestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace korvane {
namespace {

using namespace test;

struct EveryFormatFolder {
    ShortTempDir dir;
    std::string at = dir.DosPath() + "\\";
    // Fixture, the name it is given, and whether its moments are universal time.
    struct Member {
        const char* fixture;
        const char* name;
        bool universal;
    };
    static constexpr Member Members[] = {
        {"INFOZIP.ZIP", "INFOZIP.ZIP", false}, {"ARCTOOL.ARC", "ARCTOOL.ARC", false},
        {"LHTOOL0.LZH", "LHTOOL0.LZH", false}, {"LHTOOL1.LZH", "LHTOOL1.LZH", false},
        {"LHTOOL2.LZH", "LHTOOL2.LZH", true},  {"ARJTOOL.ARJ", "ARJTOOL.ARJ", true},
        {"HANDDOS.ARJ", "HANDDOS.ARJ", false}, {"HANDZOO.ZOO", "HANDZOO.ZOO", false},
        {"HANDLZ2.LZH", "LEVEL2.ZIP", true},
    };
    EveryFormatFolder() {
        for (const Member& member : Members) {
            PutFixture(member.fixture, dir / member.name);
        }
        WriteFile(dir / "NOTES.TXT", "not an archive at all\n");
        SetModifiedTime(dir / "NOTES.TXT", OldStamp);
    }
};

std::vector<std::string> Sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST(EveryFormatEndToEnd, AWildcardStampsEachArchiveWithItsNewestEntry) {
    EveryFormatFolder folder;
    const auto before = Contents(folder.dir.Path());
    const ProgramResult run = RunKorvane({"*.*", "/R"}, folder.dir.Path(), InUtc);
    EXPECT_EQ(run.exitCode, 0);
    std::vector<std::string> expected = {"No entries in " + folder.at + "NOTES.TXT"};
    for (const auto& member : EveryFormatFolder::Members) {
        expected.push_back(StampedLine(folder.at, member.name));
        EXPECT_EQ(ModifiedTime(folder.dir / member.name), NewestInUtc()) << member.name;
    }
    EXPECT_EQ(Sorted(LinesOf(run.out)), Sorted(expected));
    EXPECT_EQ(ModifiedTime(folder.dir / "NOTES.TXT"), OldStamp);
    EXPECT_EQ(Contents(folder.dir.Path()), before);
}

// In a zone an hour east: a universal moment is shown an hour later and stamps the very moment;
// a DOS time is shown as stored and stamps that local time.
TEST(EveryFormatEndToEnd, UniversalMomentsAreShownAndStampedAsLocalTimes) {
    EveryFormatFolder folder;
    const ProgramResult run = RunKorvane({"*.*", "/R"}, folder.dir.Path(), {"TZ=CET-1"});
    EXPECT_EQ(run.exitCode, 0);
    const std::vector<std::string> lines = LinesOf(run.out);
    for (const auto& member : EveryFormatFolder::Members) {
        std::string line = StampedLine(folder.at, member.name);
        if (member.universal) {
            line.replace(line.size() - 8, 2, "19");
        }
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
        EXPECT_EQ(ModifiedTime(folder.dir / member.name),
                  NewestInUtc() - (member.universal ? 0 : 3600))
            << member.name;
    }
}

} // namespace
} // namespace korvane
