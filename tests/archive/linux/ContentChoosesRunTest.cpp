// The built program over a folder of archives that the content, not the name, finds: a
// self-extractor with its offsets fixed, one with them not fixed, a jar, a ZIP named .ARC and an
// ARC named .ZIP, beside a text file.
#include "support_lib/TestSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace korvane {
namespace {

using namespace test;
namespace fs = std::filesystem;

constexpr std::int64_t OldStamp = 1000000000; // 2001-09-09, before every fixture's entries

// The newest moment an independent reader listed for the fixture (NAME.dates:
// "YYYY-MM-DD HH:MM[:SS] name" lines), in seconds since 1970 as the run stamps it in UTC; where
// the listing gives no seconds, the stamp is compared to the minute.
struct Listed {
    std::int64_t newest = 0;
    bool hasSeconds = true;
};

Listed NewestListed(const std::string& fixture) {
    std::ifstream in(FixturePath("archive/fixtures/" + fixture + ".dates"));
    Listed listed;
    std::string line;
    while (std::getline(in, line)) {
        int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
        listed.hasSeconds =
            std::sscanf(line.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) == 6;
        using namespace std::chrono;
        const sys_seconds moment =
            sys_days{year{y} / month(mo) / day(d)} + hours{h} + minutes{mi} + seconds{s};
        listed.newest = std::max<std::int64_t>(listed.newest, moment.time_since_epoch().count());
    }
    return listed;
}

TEST(ContentChoosesRun, AWildcardRunStampsEachArchiveWithItsNewestEntry) {
    ShortTempDir dir;
    const struct {
        const char* fixture;
        const char* name;
    } archives[] = {
        {"ZIPSFX.EXE", "ZIPSFX.EXE"},   {"NOFIXSFX.EXE", "NOFIXSFX.EXE"},
        {"JARTOOL.JAR", "JARTOOL.JAR"}, {"INFOZIP.ZIP", "INFOZIP.ARC"},
        {"ARCTOOL.ARC", "ARCTOOL.ZIP"},
    };
    for (const auto& archive : archives) {
        fs::copy_file(FixturePath(std::string("archive/fixtures/") + archive.fixture),
                      dir / archive.name);
        SetModifiedTime(dir / archive.name, OldStamp);
    }
    WriteFile(dir / "NOTE.TXT", "not an archive at all\n");
    SetModifiedTime(dir / "NOTE.TXT", OldStamp);

    const ProgramResult result = RunKorvane({"*.*", "/R"}, dir.Path());
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_NE(result.out.find("\nNo entries in " + dir.DosPath() + "\\NOTE.TXT\n"),
              std::string::npos)
        << result.out;
    for (const auto& archive : archives) {
        EXPECT_NE(result.out.find("\nStamped " + dir.DosPath() + "\\" + archive.name),
                  std::string::npos)
            << archive.name << " in\n"
            << result.out;
        const Listed listed = NewestListed(archive.fixture);
        const std::int64_t stamp = ModifiedTime(dir / archive.name);
        EXPECT_EQ(listed.hasSeconds ? stamp : stamp / 60 * 60, listed.newest) << archive.name;
        EXPECT_EQ(ReadFile(dir / archive.name),
                  ReadFile(FixturePath(std::string("archive/fixtures/") + archive.fixture)))
            << archive.name;
    }
    EXPECT_EQ(ModifiedTime(dir / "NOTE.TXT"), OldStamp);
}

} // namespace
} // namespace korvane
