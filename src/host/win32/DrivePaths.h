// Full paths as the DOS view takes them: a drive and the components below its root, or, for a
// path that lies on no drive letter, nothing at all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvane {

// Takes a full path apart into the drive it lies on (0 for A) and its components below that
// drive's root; the system's "\\?\" and "\\.\" forms of a drive's path are that drive's path.
// False for a path that lies on no drive letter (a network path such as \\server\share\dir or
// \\?\UNC\server\share\dir, a volume named by its number), for one that is not full (C:dir) and
// for one that steps through "." or "..": no drive's folder is ever taken for it.
bool SplitDrivePath(const std::string& path, std::uint8_t& drive,
                    std::vector<std::string>& components);

} // namespace korvane
