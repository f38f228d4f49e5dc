// The floor of a wildcard redate: the least work a program can do for the same job, to measure
// korvane against. One listing of the folder; then, for every name ending in ".zip" (any case),
// in the byte order of the names: open, one read of the first 64 KiB, a read of each later
// local header those bytes do not hold (and of the central directory where an entry's sizes
// come after its data), the newest entry's time set as the last-write time on the same
// descriptor, close. Four system calls for an archive whose headers fit in 64 KiB. Nothing is
// shown; an archive without entries is left alone.
//
//   floor FOLDER
#include "floor.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

long Answer(int file, const Walk& walk) {
    if (walk.ask == Ask::Size) {
        struct stat status {};
        return fstat(file, &status) == 0 ? static_cast<long>(status.st_size) : -1;
    }
    return pread(file, walk.into, walk.length, static_cast<off_t>(walk.offset));
}

} // namespace

int main(int argc, char** argv) {
    const char* folder = argc > 1 ? argv[1] : ".";
    DIR* listing = opendir(folder);
    if (listing == nullptr) {
        std::perror(folder);
        return 1;
    }
    const std::vector<std::string> names = ZipNames(listing);
    const int directory = dirfd(listing);
    Walk walk;
    for (const std::string& name : names) {
        const int file = openat(directory, name.c_str(), O_RDONLY | O_CLOEXEC);
        if (file < 0) {
            continue;
        }
        Begin(walk, 65536);
        while (walk.ask != Ask::Done) {
            Take(walk, Answer(file, walk));
        }
        Stamp(file, walk.newest);
        close(file);
    }
    closedir(listing);
    return 0;
}
