// What the end-to-end tests share: the fixture archives' newest entry, the screen text a run of
// the built program writes, and the contents of a tree to show that no byte changed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace korvane::test {

extern const std::string Banner;
extern const std::vector<std::string> InUtc;
inline constexpr std::int64_t OldStamp = 1000000000; // 2001-09-09, before every fixture's entries

// Every fixture's newest entry, 2 November 2023, 18:45:12, as the report shows it and in UTC.
extern const std::string NewestText;
std::int64_t NewestInUtc();

// A copy of a committed fixture archive, stamped OldStamp.
void PutFixture(const std::string& fixture, const std::filesystem::path& path);

// The bytes of every regular file below dir.
std::map<std::filesystem::path, std::string> Contents(const std::filesystem::path& dir);

// What a run writes: an empty line, the banner, then the lines.
std::string Output(const std::vector<std::string>& lines);
// The lines a run wrote after its banner.
std::vector<std::string> LinesOf(const std::string& out);

// "Stamped ", the path with its name filled to 14 columns, the newest entry's date and time.
std::string StampedLine(const std::string& directory, const std::string& name);

} // namespace korvane::test
