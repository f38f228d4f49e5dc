// Fuzzes the DOS view's names and patterns: DOS names and aliases for arbitrary host names,
// wildcard matching, and the resolution of arbitrary DOS paths.
//
// Input, split at line feeds: a DOS path, a search pattern, then up to 12 host names. The host
// names become real files in a fixed temporary directory, the process's working directory;
// every found DOS name must lead back to exactly one of them. Nothing here writes a file
// outside that directory, and the DOS view itself is only ever asked to read.
#include "dos/Dos.h"
#include "dos/DosNames.h"
#include "run/ProgramReset.h"
#include "support/Text.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace korvane;

constexpr std::size_t MostNames = 12;
constexpr std::uint8_t EveryFile = DosReadOnly | DosHidden | DosSystem | DosArchive;

void Check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

std::vector<std::string> SplitLines(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') {
            lines.emplace_back();
        } else {
            lines.back() += static_cast<char>(data[i]);
        }
    }
    return lines;
}

// What the host allows as a file name: no "/" and no zero byte, not "." or "..", not too long.
std::string HostName(std::string text) {
    text.erase(
        std::remove_if(text.begin(), text.end(), [](char c) { return c == '/' || c == '\0'; }),
        text.end());
    if (text.size() > 200) {
        text.resize(200);
    }
    return text == "." || text == ".." ? std::string() : text;
}

int RemoveOne(const char* path, const struct stat*, int, struct FTW*) {
    return remove(path);
}

// The fixed directory, made once, emptied before each input and removed at the end.
void EmptyWorkingDirectory() {
    static char directory[] = "/tmp/kdXXXXXX";
    static bool made = false;
    if (!made) {
        Check(mkdtemp(directory) != nullptr && chdir(directory) == 0);
        std::atexit([] { nftw(directory, RemoveOne, 16, FTW_DEPTH | FTW_PHYS); });
        made = true;
    }
    DIR* dir = opendir(".");
    Check(dir != nullptr);
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            names.emplace_back(entry->d_name);
        }
    }
    closedir(dir);
    for (const std::string& name : names) {
        Check(unlink(name.c_str()) == 0);
    }
}

// Each file holds its own number, so an open shows which file a DOS name led to.
void MakeFile(const std::string& name, std::uint8_t number) {
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    Check(fd >= 0 && write(fd, &number, 1) == 1);
    close(fd);
}

bool IsUpperDosName(const std::string& name) {
    return !name.empty() && name.size() <= 12 && IsValidDosName(name) && UpperCase(name) == name;
}

// The names a search finds, at most limit of them.
std::vector<std::string> Search(const ByteString& pattern, std::uint8_t attributes,
                                std::size_t limit = MostNames) {
    std::vector<std::string> found;
    for (std::int16_t status = DosFindFirst(pattern, attributes);
         status == 0 && found.size() < limit; status = DosFindNext()) {
        const DosSearchRecord* record = DosCurrentSearchRecord();
        Check(std::memchr(record->name, 0, sizeof record->name) != nullptr);
        found.emplace_back(record->name);
    }
    return found;
}

bool IsSubsequence(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
    std::size_t at = 0;
    for (const std::string& name : whole) {
        if (at < part.size() && part[at] == name) {
            ++at;
        }
    }
    return at == part.size();
}

// The file a DOS name opens, by the number it holds; -1 when it does not open.
int OpenedNumber(const ByteString& name) {
    std::int16_t handle = -1;
    if (DosOpen(name, DosShareDenyNone * 16 + DosAccessRead, handle) != 0) {
        return -1;
    }
    Check(handle >= 5);
    std::uint8_t number = 0xFF;
    std::uint16_t read = 0;
    Check(DosRead(handle, &number, 1, read) == 0 && read == 1);
    Check(DosClose(handle) == 0);
    return number;
}

// When a file came into the directory, as the view looks at it.
DosArrival ArrivalOf(const std::string& name) {
    struct statx status {};
    DosArrival arrival;
    if (statx(AT_FDCWD, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_INO, &status) == 0) {
        arrival.born = (status.stx_mask & STATX_BTIME) != 0;
        arrival.seconds = arrival.born ? status.stx_btime.tv_sec : 0;
        arrival.nanoseconds = arrival.born ? status.stx_btime.tv_nsec : 0;
        arrival.serial = status.stx_ino;
    }
    return arrival;
}

// The names the view gives for host names depend on those names and their arrival alone, and
// are valid, upper-case and unique 8.3 names; a valid 8.3 host name keeps itself unless another
// entry took that name.
void CheckAssignedNames(const std::vector<std::string>& hostNames,
                        const std::vector<std::string>& dosNames) {
    Check(dosNames.size() == hostNames.size());
    std::vector<DosNameRequest> requests;
    for (const std::string& name : hostNames) {
        requests.push_back({name, ""});
    }
    const std::vector<DosPlaces> places =
        AssignDosNames(requests, [&](std::size_t i) { return ArrivalOf(hostNames[i]); });
    Check(places.size() == dosNames.size());
    for (std::size_t i = 0; i < places.size(); ++i) {
        Check(DosNameOf(places[i]) == dosNames[i]);
    }
    std::set<std::string> seen;
    for (std::size_t i = 0; i < dosNames.size(); ++i) {
        Check(IsUpperDosName(dosNames[i]));
        Check(seen.insert(dosNames[i]).second);
        const std::string upper = UpperCase(hostNames[i]);
        if (IsValidDosName(hostNames[i]) && dosNames[i] != upper) {
            Check(std::find(dosNames.begin(), dosNames.end(), upper) != dosNames.end());
        }
    }
}

// "*.*" and every name itself match every name; a pattern finds a subset of the listing.
void CheckPatterns(const std::vector<std::string>& dosNames, const std::string& pattern) {
    const DosPlaces pattern_ = ToDosPlaces(UpperCase(pattern));
    for (const std::string& name : dosNames) {
        const DosPlaces places = ToDosPlaces(name);
        Check(MatchesDosPlaces(ToDosPlaces("*.*"), places));
        Check(MatchesDosPlaces(ToDosPlaces("????????.???"), places));
        Check(MatchesDosPlaces(places, places));
        Check(!HasWildcard(name));
        MatchesDosPlaces(pattern_, places);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> lines = SplitLines(data, size);
    const ByteString path = lines[0];
    const std::string pattern = lines.size() > 1 ? lines[1] : std::string();
    std::set<std::string> unique;
    for (std::size_t i = 2; i < lines.size() && unique.size() < MostNames; ++i) {
        if (std::string name = HostName(lines[i]); !name.empty()) {
            unique.insert(name);
        }
    }
    const std::vector<std::string> hostNames(unique.begin(), unique.end()); // byte order

    EmptyWorkingDirectory();
    for (std::size_t i = 0; i < hostNames.size(); ++i) {
        MakeFile(hostNames[i], static_cast<std::uint8_t>(i));
    }
    ResetProgram();

    // The listing: one DOS name per file, in the byte order of the host names.
    const std::vector<std::string> found = Search("*.*", EveryFile, MostNames + 1);
    CheckAssignedNames(hostNames, found);
    CheckPatterns(found, pattern);
    // Each DOS name opens its own file, also when typed in lower case.
    for (std::size_t i = 0; i < found.size(); ++i) {
        const std::string lower = LowerCase(found[i]);
        Check(OpenedNumber(found[i]) == static_cast<int>(i));
        Check(OpenedNumber(lower) == static_cast<int>(i));
        Check(Search(found[i], EveryFile) == std::vector<std::string>{found[i]});
    }
    // A search by the input pattern finds some of those names, in the same order.
    const std::vector<std::string> matched = Search(pattern, EveryFile);
    Check(IsSubsequence(matched, found) || pattern.find_first_of(":\\") != std::string::npos);

    // An arbitrary path: whatever it names, opening it for reading and searching for it end
    // with a DOS status and leave no handle behind.
    std::int16_t handle = -1;
    if (DosOpen(path, DosShareDenyNone * 16 + DosAccessRead, handle) == 0) {
        Check(handle >= 5 && DosClose(handle) == 0);
    }
    Search(path, EveryFile | DosDirectory, 100);
    return 0;
}
