// A fresh folder in the temporary directory whose name is an 8.3 name in upper case, so that
// what the temporary directory holds besides it costs nothing when the folder is named.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane::bench {

// prefix: two upper-case letters.
inline std::filesystem::path MakeShortFolder(const char* prefix) {
    for (unsigned tries = 0;; ++tries) {
        char name[16];
        std::snprintf(name, sizeof name, "%.2s%06u", prefix, (getpid() + tries) % 1000000);
        const std::filesystem::path candidate = std::filesystem::temp_directory_path() / name;
        if (mkdir(candidate.c_str(), 0700) == 0) {
            return candidate;
        }
        if (errno != EEXIST || tries > 100) {
            std::abort();
        }
    }
}

} // namespace korvane::bench
