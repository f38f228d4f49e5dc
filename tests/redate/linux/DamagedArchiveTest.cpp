// Damaged archives: every prefix of every fixture archive, and fixtures with random bytes
// overwritten, are walked and redated. The walk must always end, nothing may crash, the bytes
// must stay as they were, and the stamp set must be one entry's date or none at all.
#include "archive/ArchiveReader.h"
#include "dos/Dos.h"
#include "host/Terminal.h"
#include "redate/Redate.h"
#include "run/ProgramReset.h"
#include "support_lib/TestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace korvane {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// A moment no fixture entry holds: 2001-09-09 01:46:40 UTC.
constexpr std::int64_t Untouched = 1'000'000'000;

struct Entry {
    std::int16_t month, day, year, hour, minute, second;
    bool operator==(const Entry&) const = default;
};

struct Fixture {
    std::string name;
    std::string bytes;
    std::vector<Entry> entries; // as the walk yields them from the intact archive
};

// Every stored entry header takes at least 25 bytes and the walk never moves back, so it visits
// at most one entry per 25 bytes.
std::size_t MostEntries(std::size_t size) {
    return size / 25 + 1;
}

// The walk over the archive, as the redater makes it; nullopt when it does not end in time.
std::optional<std::vector<Entry>> Walk(const ByteString& dosName, std::size_t size) {
    std::vector<Entry> entries;
    std::int16_t status = ArchiveOpen(dosName, "*.*");
    for (; status == 0 && entries.size() <= MostEntries(size); status = ArchiveNext()) {
        Entry e{};
        EntryDate(e.month, e.day, e.year);
        EntryTime(e.hour, e.minute, e.second);
        entries.push_back(e);
    }
    ArchiveClose();
    if (status == 0) {
        return std::nullopt;
    }
    return entries;
}

bool IsLeap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The moment an entry's fields stamp, once the date fields are brought into range the way the
// selection does it; nullopt when the stamping step must refuse them.
std::optional<std::int64_t> StampOf(const Entry& e) {
    const int month = e.month >= 1 && e.month <= 12 ? e.month : 1;
    const int day = e.day >= 1 && e.day <= 31 ? e.day : 1;
    const int year = e.year >= 1980 && e.year <= 2099 ? e.year : 1980;
    static constexpr int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int length = Days[month - 1] + (month == 2 && IsLeap(year) ? 1 : 0);
    if (day > length || e.hour > 23 || e.minute > 59 || e.second > 59) {
        return std::nullopt;
    }
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = e.hour;
    tm.tm_min = e.minute;
    tm.tm_sec = e.second;
    return static_cast<std::int64_t>(timegm(&tm));
}

std::string Describe(std::int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return text;
}

class DamagedArchiveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetProgram();
        TerminalCaptureOutput(false);
        LoadFixtures();
    }

    void LoadFixtures() {
        for (const auto& item : fs::directory_iterator(test::FixturePath("archive/fixtures"))) {
            const std::string extension = item.path().extension().string();
            if (extension == ".ZIP" || extension == ".ARC" || extension == ".EXE" ||
                extension == ".JAR") {
                fixtures_.push_back(
                    {item.path().filename().string(), test::ReadFile(item.path()), {}});
            }
        }
        std::sort(fixtures_.begin(), fixtures_.end(),
                  [](const Fixture& a, const Fixture& b) { return a.name < b.name; });
        ASSERT_GE(fixtures_.size(), 5u) << "the fixture archives are missing";
        for (Fixture& fixture : fixtures_) {
            auto entries = WalkAndRedate(fixture.name, fixture.bytes);
            ASSERT_TRUE(entries.has_value()) << fixture.name;
            ASSERT_GE(entries->size(), 3u) << fixture.name << ": the intact walk is short";
            fixture.entries = *entries;
        }
    }

    // Writes the bytes as the archive, walks it, redates it in-process and checks the result;
    // gives the entries the walk yielded.
    std::optional<std::vector<Entry>> WalkAndRedate(const std::string& name,
                                                    const std::string& bytes) {
        const fs::path path = dir_ / name;
        test::WriteFile(path, bytes);
        test::SetModifiedTime(path, Untouched);
        const ByteString dosName = test::DosPathOf(path);

        auto entries = Walk(dosName, bytes.size());
        EXPECT_TRUE(entries.has_value()) << "the walk did not end";
        if (!entries) {
            return std::nullopt;
        }
        RedateArchive(dosName, dosName, static_cast<std::int16_t>(dosName.rfind('\\') + 1), dosName,
                      7);

        EXPECT_EQ(test::ReadFile(path), bytes) << "the redate changed the archive's bytes";
        const std::int64_t stamp = test::ModifiedTime(path);
        if (stamp != Untouched) {
            bool fromAnEntry = false;
            for (const Entry& e : *entries) {
                fromAnEntry = fromAnEntry || StampOf(e) == stamp;
            }
            EXPECT_TRUE(fromAnEntry)
                << "stamped " << Describe(stamp) << ", the date of no entry of the walk ("
                << entries->size() << " entries)";
        }
        return entries;
    }

    // Stamps are local times; in UTC every one of them exists exactly once.
    test::ScopedEnvironment zone_{"TZ", "UTC0"};
    TempDir dir_;
    std::vector<Fixture> fixtures_;
};

// A cut archive yields the entries before the cut, in order, and nothing that was not there.
TEST_F(DamagedArchiveTest, EveryPrefixWalksToAnEndAndStampsAnEntrysDateOrNothing) {
    for (const Fixture& fixture : fixtures_) {
        for (std::size_t length = 0; length < fixture.bytes.size(); ++length) {
            SCOPED_TRACE(fixture.name + " cut to " + std::to_string(length) + " bytes");
            auto entries = WalkAndRedate(fixture.name, fixture.bytes.substr(0, length));
            ASSERT_TRUE(entries.has_value());
            ASSERT_LE(entries->size(), fixture.entries.size());
            ASSERT_TRUE(std::equal(entries->begin(), entries->end(), fixture.entries.begin()));
            if (HasFailure()) {
                return;
            }
        }
    }
}

// Bytes overwritten anywhere, headers, sizes and the central directory included. Each case has
// its own seed, printed on failure, so it can be replayed alone.
TEST_F(DamagedArchiveTest, OverwrittenBytesNeverCrashOrHangAndStampAnEntrysDateOrNothing) {
    constexpr unsigned CasesPerFixture = 300;
    for (std::size_t f = 0; f < fixtures_.size(); ++f) {
        const Fixture& fixture = fixtures_[f];
        for (unsigned n = 0; n < CasesPerFixture; ++n) {
            const unsigned seed = 1991u * 100000u + static_cast<unsigned>(f) * 1000u + n;
            SCOPED_TRACE(fixture.name + " damaged with seed " + std::to_string(seed));
            std::mt19937 random(seed);
            std::string bytes = fixture.bytes;
            const unsigned runs = 1 + random() % 4;
            for (unsigned r = 0; r < runs; ++r) {
                // Single bytes, or four in a row as a size or signature would be; all-ones and
                // zero words are the values that stretch and stall a walk.
                const std::size_t width = random() % 2 == 0 ? 1 : 4;
                const std::size_t at = random() % bytes.size();
                const unsigned kind = random() % 4;
                for (std::size_t i = at; i < std::min(bytes.size(), at + width); ++i) {
                    bytes[i] = static_cast<char>(kind == 0 ? 0xFF : kind == 1 ? 0 : random());
                }
            }
            ASSERT_TRUE(WalkAndRedate(fixture.name, bytes).has_value());
            if (HasFailure()) {
                return;
            }
        }
    }
}

} // namespace
} // namespace korvane
