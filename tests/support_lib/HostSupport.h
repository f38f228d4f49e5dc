// What the hosts' own test helpers share.
#pragma once

#include <filesystem>
#include <string>

namespace korvane::test {

// The DOS path on drive ("C:") of a host path whose every component below its root is already a
// valid 8.3 name of letters and digits, upper-cased; empty when a component is not one.
std::string ShortDosPath(const std::string& drive, const std::filesystem::path& path);

// Removes a tree whatever its permissions (on Windows, the read-only attribute): read-only files
// and directories must not keep it.
void RemoveTree(const std::filesystem::path& path);

} // namespace korvane::test
