// A folder of many copies of one real archive, each with a stamp older than its entries, for
// runs that are cut short halfway: which archives were stamped, which were reported, which had
// their bytes changed.
#pragma once

#include "support_lib/TestSupport.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace korvane::test {

inline constexpr std::int64_t OldStamp = 946684800; // 2000-01-01, older than every entry

class ArchiveFolder {
  public:
    explicit ArchiveFolder(int archives);
    const std::filesystem::path& Path() const { return folder_.Path(); }
    // The name of archive i: "A00042.ZIP" and so on.
    static std::string Name(int i);
    void ResetStamps() const;
    std::set<std::string> Stamped() const;
    // The archives whose bytes are no longer the ones written; they are written anew, so the
    // next run starts from the same folder.
    std::vector<std::string> Changed() const;

  private:
    TempDir folder_;
    std::string bytes_;
    int archives_;
};

// Waits until the archive is stamped, at most a while: a moment of the run the caller chooses.
void WaitUntilStamped(const std::filesystem::path& archive);

// How many times each archive is reported as stamped in a run's output.
std::map<std::string, int> ReportedStamps(const std::string& output);

// Every stamped archive is reported in the output exactly once, and only those.
void ExpectReportedOnce(const std::set<std::string>& stamped, const std::string& output);

} // namespace korvane::test
