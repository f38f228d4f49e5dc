// What the floor programs share: the names they take, the newest entry of the local headers
// in an archive's first bytes, and the moment of a local DOS stamp. Each program is one file
// that includes this one.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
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

// The newest date and time of the local headers in the bytes, packed as date * 65536 + time;
// 0 when there is none.
std::uint32_t NewestStamp(const unsigned char* bytes, std::size_t length) {
    std::uint32_t newest = 0;
    std::size_t at = 0;
    while (at + 30 <= length && Get32(bytes + at) == 0x04034B50) {
        newest = std::max(newest, Get16(bytes + at + 12) << 16 | Get16(bytes + at + 10));
        at += 30 + Get16(bytes + at + 26) + Get16(bytes + at + 28) + Get32(bytes + at + 18);
    }
    return newest;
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

// The names ending in ".zip" (any case) of a listing's regular files, in byte order.
std::vector<std::string> ZipNames(DIR* listing) {
    std::vector<std::string> names;
    while (const dirent* entry = readdir(listing)) {
        if (entry->d_type == DT_REG && IsZipName(entry->d_name)) {
            names.emplace_back(entry->d_name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Sets an archive's last-write time to its newest entry; one without entries is left alone.
void Stamp(int file, const unsigned char* bytes, long got) {
    const std::uint32_t newest = got > 0 ? NewestStamp(bytes, static_cast<std::size_t>(got)) : 0;
    if (newest != 0) {
        struct timespec times[2] = {};
        times[0].tv_nsec = UTIME_OMIT;
        times[1].tv_sec = LocalMoment(newest);
        futimens(file, times);
    }
}

} // namespace
