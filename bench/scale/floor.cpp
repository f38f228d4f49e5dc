// The floor of a wildcard redate: the least work a program can do for the same job, to measure
// korvane against. One listing of the folder; then, for every name ending in ".zip" (any case),
// in the byte order of the names: open, one read of the first 64 KiB, the newest entry of the
// local headers found there, the last-write time set on the same descriptor, close. Four system
// calls per archive. Nothing is shown; an archive without entries is left alone.
//
//   floor FOLDER
#include "floor.h"

#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv) {
    const char* folder = argc > 1 ? argv[1] : ".";
    DIR* listing = opendir(folder);
    if (listing == nullptr) {
        std::perror(folder);
        return 1;
    }
    const std::vector<std::string> names = ZipNames(listing);
    const int directory = dirfd(listing);
    static unsigned char buffer[65536];
    for (const std::string& name : names) {
        const int file = openat(directory, name.c_str(), O_RDONLY | O_CLOEXEC);
        if (file < 0) {
            continue;
        }
        Stamp(file, buffer, read(file, buffer, sizeof buffer));
        close(file);
    }
    closedir(listing);
    return 0;
}
