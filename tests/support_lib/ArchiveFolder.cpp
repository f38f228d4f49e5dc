/*
 * Fills a temporary folder with equal copies of one archive and gives them all the same old time,
 * so that a different time shows a stamped archive and different bytes show a changed one. After a
 * run, a test takes the stamped names from the disk and compares them with the names found in the
 * output. ResetStamps makes the folder ready for the next run.
 */
#include "support_lib/ArchiveFolder.h"

#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <thread>

namespace korvane::test {

namespace fs = std::filesystem;

ArchiveFolder::ArchiveFolder(int archives)
    : bytes_(ReadFile(FixturePath("archive/fixtures/INFOZIP.ZIP"))), archives_(archives) {
    for (int i = 0; i < archives_; ++i) {
        WriteFile(folder_ / Name(i), bytes_);
    }
    // Writing the files gave them the present time, so the old stamp can only be set afterwards.
    ResetStamps();
}

// The number is padded to five digits, so up to 99999 each name has 10 characters, a length that
// ReportedStamps relies on.
std::string ArchiveFolder::Name(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "A%05d.ZIP", i);
    return name;
}

void ArchiveFolder::ResetStamps() const {
    for (int i = 0; i < archives_; ++i) {
        SetModifiedTime(folder_ / Name(i), OldStamp);
    }
}

std::set<std::string> ArchiveFolder::Stamped() const {
    std::set<std::string> stamped;
    for (int i = 0; i < archives_; ++i) {
        if (ModifiedTime(folder_ / Name(i)) != OldStamp) {
            stamped.insert(Name(i));
        }
    }
    return stamped;
}

std::vector<std::string> ArchiveFolder::Changed() const {
    std::vector<std::string> changed;
    for (int i = 0; i < archives_; ++i) {
        if (ReadFile(folder_ / Name(i)) != bytes_) {
            changed.push_back(Name(i));
            // Writing the bytes back also renews the file's time, so Stamped has to be asked
            // before Changed, and ResetStamps called after it.
            WriteFile(folder_ / Name(i), bytes_);
        }
    }
    return changed;
}

void WaitUntilStamped(const fs::path& archive) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Polls without sleeping, to return soon after the stamp changes. It returns in the same way
    // when the 20 seconds are over.
    while (ModifiedTime(archive) == OldStamp && std::chrono::steady_clock::now() < limit) {
        std::this_thread::yield();
    }
}

std::map<std::string, int> ReportedStamps(const std::string& output) {
    std::map<std::string, int> reported;
    for (std::size_t at = output.find("Stamped "); at != std::string::npos;
         at = output.find("Stamped ", at + 1)) {
        const std::size_t name = output.find("\\A", at);
        // Only a "Stamped " that begins a line counts, not one in the middle of other text.
        if (name != std::string::npos && (at == 0 || output[at - 1] == '\n')) {
            ++reported[output.substr(name + 1, ArchiveFolder::Name(0).size())];
        }
    }
    return reported;
}

namespace {

// The names in a that are not in b, for a short message.
std::string Missing(const std::set<std::string>& a, const std::set<std::string>& b) {
    std::string names;
    int count = 0;
    for (const std::string& name : a) {
        // Counts every missing name but lists the first three only, which keeps the message short
        // for large folders.
        if (b.count(name) == 0 && ++count <= 3) {
            names += " " + name;
        }
    }
    return std::to_string(count) + (count > 0 ? ":" + names : "");
}

} // namespace

void ExpectReportedOnce(const std::set<std::string>& stamped, const std::string& output) {
    std::set<std::string> names;
    // The set of names would hide a repeated report, so the counts are checked separately.
    for (const auto& [name, count] : ReportedStamps(output)) {
        names.insert(name);
        EXPECT_EQ(count, 1) << name << " reported more than once";
    }
    EXPECT_EQ(names, stamped) << stamped.size() << " stamped, " << names.size()
                              << " reported; not reported " << Missing(stamped, names)
                              << "; not stamped " << Missing(names, stamped);
}

} // namespace korvane::test
