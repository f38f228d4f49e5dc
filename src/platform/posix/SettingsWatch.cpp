// Telling cheaply that some of the environment's settings stand as they did.
#include "platform/posix/PosixClock.h"

#include <cstring>

extern char** environ;

namespace korvane {

namespace {

std::size_t EnvironmentLength() {
    std::size_t length = 0;
    while (environ != nullptr && environ[length] != nullptr) {
        ++length;
    }
    return length;
}

// Whether the environment is as long as it was: the C library appends an entry it adds, moves
// the ones behind an entry it takes away, and never gives the array back smaller, so the same
// array still ends where it did, with the same last entry, exactly when no entry came or went.
bool SameLength(const SettingsWatch& watch) {
    if (watch.length == 0) {
        return environ == nullptr || environ[0] == nullptr;
    }
    return environ[watch.length - 1] == watch.lastEntry && environ[watch.length] == nullptr;
}

} // namespace

bool SettingsUnchanged(const SettingsWatch& watch) {
    if (!watch.known || environ != watch.environment || !SameLength(watch)) {
        return false;
    }
    for (std::size_t i = 0; i < watch.count; ++i) {
        const std::size_t where = watch.where[i];
        if (where < watch.length && (environ[where] != watch.entry[i] ||
                                     std::strcmp(watch.text[i].c_str(), environ[where]) != 0)) {
            return false;
        }
    }
    return true;
}

void RememberSettings(SettingsWatch& watch) {
    watch.environment = environ;
    watch.length = EnvironmentLength();
    watch.lastEntry = watch.length > 0 ? environ[watch.length - 1] : nullptr;
    for (std::size_t i = 0; i < watch.count; ++i) {
        const std::size_t nameLength = std::strlen(watch.names[i]);
        watch.where[i] = watch.length;
        for (std::size_t at = 0; at < watch.length; ++at) {
            if (std::strncmp(environ[at], watch.names[i], nameLength) == 0) {
                watch.where[i] = at;
                watch.entry[i] = environ[at];
                watch.text[i] = environ[at];
                break;
            }
        }
    }
    watch.known = true;
}

} // namespace korvane
