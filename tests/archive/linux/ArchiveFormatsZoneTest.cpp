// LZH, ARJ and ZOO archives of real tools and hand-made ones, as committed, read in the zones
// their moments are given in.
#include "archive/ArchiveFormats.h"

namespace korvane {
namespace {

using test::ArchiveFormatsTest;
using test::Fixture;
using test::Fixtures;
using test::Listed;
using test::Stamp;
using test::StampText;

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

} // namespace
} // namespace korvane
