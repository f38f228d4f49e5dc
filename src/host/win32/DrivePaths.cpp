/*
 * Checks a path's prefix and root, then cuts the rest at backslashes, handing results over only
 * once every component has passed.
 */
#include "host/win32/DrivePaths.h"

#include "support/Text.h"

#include <string_view>
#include <utility>

namespace korvane {

bool SplitDrivePath(const std::string& path, std::uint8_t& drive,
                    std::vector<std::string>& components) {
    std::string_view rest = path;
    for (const std::string_view asItStands : {"\\\\?\\", "\\\\.\\"}) {
        if (rest.starts_with(asItStands)) {
            rest.remove_prefix(asItStands.size());
            break;
        }
    }
    // The length test keeps both indexes in range; "\\?\UNC\server" leaves "UNC\server", which
    // fails at the colon.
    if (rest.size() < 3 || rest[1] != ':' || rest[2] != '\\') {
        return false;
    }
    const char letter = UpperCaseOf(rest[0]);
    if (letter < 'A' || letter > 'Z') {
        return false;
    }
    std::vector<std::string> parts;
    // "C:\" gives no components, and "C:\a\\b\" gives "a" and "b", as empty parts are dropped.
    for (std::size_t start = 3; start < rest.size();) {
        std::size_t end = rest.find('\\', start);
        end = end == std::string_view::npos ? rest.size() : end;
        const std::string_view part = rest.substr(start, end - start);
        if (part == "." || part == "..") {
            return false; // taken as it stands, it would be a name
        }
        if (!part.empty()) {
            parts.emplace_back(part);
        }
        start = end + 1;
    }
    // Written last, so a refused path leaves the caller's values untouched.
    drive = static_cast<std::uint8_t>(letter - 'A');
    components = std::move(parts);
    return true;
}

} // namespace korvane
