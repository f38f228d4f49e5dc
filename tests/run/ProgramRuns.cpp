/*
 * Prepares files for runs of the program and the text to compare their output with. PutFixture
 * copies an archive and gives it an old stamp, so that a new one shows. Output puts the banner
 * before the expected lines, and LinesOf takes it off what a run printed.
 */
#include "run/ProgramRuns.h"

#include "support_lib/RunHarness.h"
#include "support_lib/TestSupport.h"

#include <chrono>
#include <sstream>

namespace korvane::test {

namespace fs = std::filesystem;

const std::string Banner = BannerWithMark("■");
const std::vector<std::string> InUtc = {"TZ=UTC"};
const std::string NewestText = "11-02-23 18:45:12";

std::int64_t NewestInUtc() {
    using namespace std::chrono;
    const sys_seconds moment = sys_days{year{2023} / November / 2} + 18h + 45min + 12s;
    return moment.time_since_epoch().count();
}

void PutFixture(const std::string& fixture, const fs::path& path) {
    fs::copy_file(FixturePath("archive/fixtures/" + fixture), path);
    SetModifiedTime(path, OldStamp);
}

std::map<fs::path, std::string> Contents(const fs::path& dir) {
    std::map<fs::path, std::string> contents;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file()) {
            contents[entry.path()] = ReadFile(entry.path());
        }
    }
    return contents;
}

std::string Output(const std::vector<std::string>& lines) {
    std::string text = "\n" + Banner + "\n";
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

std::vector<std::string> LinesOf(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    bool banner = false;
    for (std::string line; std::getline(in, line);) {
        if (banner) {
            lines.push_back(line);
        }
        // Updated after the push, so the banner itself is left out. Output without a banner gives
        // no lines.
        banner = banner || line == Banner;
    }
    return lines;
}

std::string StampedLine(const std::string& directory, const std::string& name) {
    // Padding first lets one cut serve both cases: "A.ZIP" gets 9 blanks, and a longer name loses
    // what follows its 14th character.
    std::string column = name + std::string(14, ' ');
    return "Stamped " + directory + column.substr(0, 14) + NewestText;
}

} // namespace korvane::test
