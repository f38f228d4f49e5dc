// What the floor programs share: the names they take, the walk over an archive's local headers,
// and the moment of a local DOS stamp. Each program is one file that includes this one.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

namespace {

std::uint32_t Get16(const unsigned char* at) {
    return at[0] | static_cast<std::uint32_t>(at[1]) << 8;
}

std::uint32_t Get32(const unsigned char* at) {
    return Get16(at) | Get16(at + 2) << 16;
}

bool IsZipName(const char* name) {
    std::size_t length = std::strlen(name);
    return length > 4 && strcasecmp(name + length - 4, ".zip") == 0;
}

// One archive's walk from local header to local header, as korvane walks it: what it has found,
// where it is, and the read it asks for next. A floor program answers each ask (with a plain
// read, or in a batch with io_uring) and hands the answer to Take until the walk is done.
// A header the bytes at hand do not hold is read with as many bytes as the first read took
// where it lies close behind them, as headers of small entries do; one far behind them, past a
// big entry, is read on its own: its fixed part, with room for a name. An entry whose sizes come
// after its data takes its step from the central directory, read from the file's end once it is
// needed.
enum class Ask { Headers, Size, Tail, Directory, Done };

constexpr std::size_t LaterRead = 512;
constexpr std::uint64_t LongestTail = 65535 + 22; // an end record with the longest comment
constexpr std::uint32_t LocalSignature = 0x04034B50;
constexpr std::uint32_t EndSignature = 0x06054B50;
constexpr std::uint32_t RecordSignature = 0x02014B50;
constexpr std::uint16_t SizesAfterData = 0x0008;

struct Walk {
    Ask ask = Ask::Done;
    std::uint64_t offset = 0; // the read asked for: length bytes from offset, into into
    std::size_t length = 0;
    unsigned char* into = nullptr;
    std::vector<unsigned char> headers; // the bytes the last header read got
    std::uint64_t headersAt = 0;
    std::size_t headersGot = 0;
    std::vector<unsigned char> tail;   // the end record, then the central directory
    std::vector<std::uint64_t> starts; // the local headers the central directory lists, in order
    std::uint64_t directoryStart = 0;
    bool directoryRead = false;
    std::uint64_t size = 0;
    std::uint64_t at = 0;     // the next local header
    std::uint32_t newest = 0; // packed as date * 65536 + time; 0 when there is none
};

void AskFor(Walk& walk, Ask ask, std::uint64_t offset, std::size_t length, unsigned char* into) {
    walk.ask = ask;
    walk.offset = offset;
    walk.length = length;
    walk.into = into;
}

// Starts a walk whose first read takes the first bytes of the archive.
void Begin(Walk& walk, std::size_t first) {
    walk.headers.resize(first);
    walk.headersAt = walk.headersGot = 0;
    walk.starts.clear();
    walk.directoryRead = false;
    walk.at = 0;
    walk.newest = 0;
    AskFor(walk, Ask::Headers, 0, first, walk.headers.data());
}

// Goes from header to header through the bytes at hand, and asks for what it lacks.
void Step(Walk& walk) {
    for (;;) {
        if (walk.at < walk.headersAt || walk.at + 30 > walk.headersAt + walk.headersGot) {
            if (walk.at == walk.headersAt) { // read from there, and short: the file ends
                walk.ask = Ask::Done;
            } else {
                const bool near = walk.at < walk.headersAt + walk.headersGot + walk.headers.size();
                AskFor(walk, Ask::Headers, walk.at, near ? walk.headers.size() : LaterRead,
                       walk.headers.data());
            }
            return;
        }
        const unsigned char* header = walk.headers.data() + (walk.at - walk.headersAt);
        if (Get32(header) != LocalSignature) {
            walk.ask = Ask::Done;
            return;
        }
        walk.newest = std::max(walk.newest, Get16(header + 12) << 16 | Get16(header + 10));
        if ((Get16(header + 6) & SizesAfterData) != 0 && Get32(header + 18) == 0) {
            if (!walk.directoryRead) {
                AskFor(walk, Ask::Size, 0, 0, nullptr);
                return;
            }
            const auto next = std::upper_bound(walk.starts.begin(), walk.starts.end(), walk.at);
            const std::uint64_t to = next != walk.starts.end() ? *next : walk.directoryStart;
            if (to <= walk.at) {
                walk.ask = Ask::Done;
                return;
            }
            walk.at = to;
        } else {
            walk.at += 30 + Get16(header + 26) + Get16(header + 28) + Get32(header + 18);
        }
    }
}

// Lists where the local headers begin, from the central directory's records in the bytes.
void ReadDirectory(Walk& walk, const unsigned char* records, std::size_t length) {
    std::size_t at = 0;
    while (at + 46 <= length && Get32(records + at) == RecordSignature) {
        walk.starts.push_back(Get32(records + at + 42));
        at += 46 + Get16(records + at + 28) + Get16(records + at + 30) + Get16(records + at + 32);
    }
    std::sort(walk.starts.begin(), walk.starts.end());
    walk.directoryRead = true;
}

// Finds the end record in the file's last bytes; reads the directory from them where they hold
// it, else asks for it. False when there is no end record.
bool ReadEnd(Walk& walk, std::size_t got) {
    const unsigned char* tail = walk.tail.data();
    for (std::size_t end = got >= 22 ? got - 22 + 1 : 0; end-- > 0;) {
        if (Get32(tail + end) == EndSignature) {
            const std::uint64_t length = Get32(tail + end + 12);
            walk.directoryStart = Get32(tail + end + 16);
            if (walk.directoryStart >= walk.offset &&
                walk.directoryStart + length <= walk.offset + end) {
                ReadDirectory(walk, tail + (walk.directoryStart - walk.offset), length);
                return true;
            }
            walk.tail.resize(length);
            AskFor(walk, Ask::Directory, walk.directoryStart, length, walk.tail.data());
            return true;
        }
    }
    return false;
}

// Takes the answer to the walk's ask: the bytes read into walk.into (got of them), or for
// Ask::Size the file's size; negative when it failed. Then asks for the next read, or is done.
void Take(Walk& walk, long got) {
    if (got < 0) {
        walk.ask = Ask::Done;
        return;
    }
    const auto taken = static_cast<std::size_t>(got);
    switch (walk.ask) {
    case Ask::Headers:
        walk.headersAt = walk.offset;
        walk.headersGot = taken;
        break;
    case Ask::Size: {
        walk.size = taken;
        const std::uint64_t from = walk.size > LongestTail ? walk.size - LongestTail : 0;
        walk.tail.resize(walk.size - from);
        AskFor(walk, Ask::Tail, from, walk.tail.size(), walk.tail.data());
        return;
    }
    case Ask::Tail:
        if (!ReadEnd(walk, taken)) {
            walk.ask = Ask::Done;
            return;
        }
        if (!walk.directoryRead) {
            return;
        }
        break;
    case Ask::Directory:
        ReadDirectory(walk, walk.tail.data(), taken);
        break;
    case Ask::Done:
        return;
    }
    Step(walk);
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

long OffsetAt(time_t moment) {
    struct tm local {};
    localtime_r(&moment, &local);
    return local.tm_gmtoff;
}

// The moment of a local DOS stamp: its fields read as universal time, less the zone's offset.
time_t LocalMoment(std::uint32_t stamp) {
    const unsigned date = stamp >> 16, time = stamp & 0xFFFF;
    const std::int64_t days = DaysFromCivil(1980 + (date >> 9), (date >> 5) & 15, date & 31);
    const time_t asUniversal = static_cast<time_t>(days * 86400 + (time >> 11) * 3600 +
                                                   ((time >> 5) & 63) * 60 + (time & 31) * 2);
    return asUniversal - OffsetAt(asUniversal - OffsetAt(asUniversal));
}

// Whether a listed entry is a regular file; asked of the file where the listing does not say, as
// on FUSE mounts.
bool IsRegular(DIR* listing, const dirent* entry) {
    struct stat status {};
    return entry->d_type == DT_REG ||
           (entry->d_type == DT_UNKNOWN &&
            fstatat(dirfd(listing), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(status.st_mode));
}

// The names ending in ".zip" (any case) of a listing's regular files, in byte order.
std::vector<std::string> ZipNames(DIR* listing) {
    std::vector<std::string> names;
    while (const dirent* entry = readdir(listing)) {
        if (IsZipName(entry->d_name) && IsRegular(listing, entry)) {
            names.emplace_back(entry->d_name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Sets an archive's last-write time to its newest entry; one without entries is left alone.
void Stamp(int file, std::uint32_t newest) {
    if (newest != 0) {
        struct timespec times[2] = {};
        times[0].tv_nsec = UTIME_OMIT;
        times[1].tv_sec = LocalMoment(newest);
        futimens(file, times);
    }
}

} // namespace
