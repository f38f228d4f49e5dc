#include "archive/ZipCentralDirectory.h"

#include "archive/DeviceErrorGuard.h"
#include "archive/LittleEndian.h"
#include "platform/Dos.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <vector>

namespace korvane {

namespace {

// One entry of the index: 16 bytes.
struct ZipRecord {
    std::uint64_t offset;
    std::uint64_t compressedSize : 63;
    std::uint64_t wideSizes : 1;
};

std::vector<ZipRecord> Records;
std::size_t NextRecord = 0;
std::uint64_t DirectoryStart = 0;
bool Tried = false;
bool Loaded = false;

constexpr std::uint32_t EndSignature = 0x06054B50;
constexpr std::uint32_t Zip64LocatorSignature = 0x07064B50;
constexpr std::uint32_t Zip64EndSignature = 0x06064B50;
constexpr std::uint32_t RecordSignature = 0x02014B50;
constexpr std::size_t EndSize = 22;
constexpr std::size_t LocatorSize = 20;
constexpr std::size_t Zip64EndSize = 56;
constexpr std::size_t RecordSize = 46;
constexpr std::size_t LongestComment = 0xFFFF;
constexpr std::uint16_t Zip64ExtraTag = 0x0001;
constexpr std::uint32_t Escape32 = 0xFFFFFFFF;

std::int16_t SeekTo(std::int16_t handle, int origin, std::int64_t offset, std::uint64_t& position) {
    return DeviceErrorGuard([&] { return DosSeek(handle, origin, offset, position); });
}

// Reads up to count bytes (any count) at the current position; gives the number read.
std::size_t ReadSome(std::int16_t handle, std::uint8_t* buffer, std::size_t count) {
    std::size_t total = 0;
    while (total < count) {
        auto piece = static_cast<std::uint16_t>(std::min<std::size_t>(count - total, 0x8000));
        std::uint16_t got = 0;
        std::int16_t status =
            DeviceErrorGuard([&] { return DosRead(handle, buffer + total, piece, got); });
        total += status == 0 ? got : 0;
        if (status != 0 || got < piece) {
            break;
        }
    }
    return total;
}

bool ReadAt(std::int16_t handle, std::uint64_t at, std::uint8_t* buffer, std::size_t count) {
    std::uint64_t position = 0;
    return SeekTo(handle, 0, static_cast<std::int64_t>(at), position) == 0 &&
           ReadSome(handle, buffer, count) == count;
}

// Where the central directory lies and how many records it holds, as the end records say.
struct DirectoryPlace {
    std::uint64_t start;
    std::uint64_t size;
    std::uint64_t entries;
    std::uint64_t fileSize;
};

// The ZIP64 end record, which the locator just before the end record points to, gives the
// numbers that the end record has no room for.
void ApplyZip64End(std::int16_t handle, const std::uint8_t* locator, DirectoryPlace& place) {
    if (Get32(locator) != Zip64LocatorSignature) {
        return;
    }
    std::uint8_t end[Zip64EndSize];
    if (ReadAt(handle, Get64(locator + 8), end, sizeof end) && Get32(end) == Zip64EndSignature) {
        place.entries = Get64(end + 32);
        place.size = Get64(end + 40);
        place.start = Get64(end + 48);
    }
}

// An end record is the real one when its comment reaches exactly to the end of the file and
// the directory it names ends where it (or the ZIP64 records before it) begins: a comment can
// itself hold the end record's signature.
bool IsTheEnd(const std::vector<std::uint8_t>& tail, std::size_t at, std::uint64_t tailStart) {
    const std::uint8_t* end = tail.data() + at;
    if (at + EndSize + Get16(end + 20) != tail.size()) {
        return false;
    }
    const bool zip64 = at >= LocatorSize && Get32(end - LocatorSize) == Zip64LocatorSignature;
    return zip64 || std::uint64_t{Get32(end + 16)} + Get32(end + 12) == tailStart + at;
}

// Finds the end record among the file's last bytes, searching backwards over a comment. Without
// one that fits, the last signature found counts: some writers leave bytes after the comment,
// or give a wrong comment length.
bool FindDirectory(std::int16_t handle, DirectoryPlace& place) {
    std::uint64_t fileSize = 0;
    if (SeekTo(handle, 2, 0, fileSize) != 0 || fileSize < EndSize) {
        return false;
    }
    std::size_t tailSize = static_cast<std::size_t>(
        std::min<std::uint64_t>(fileSize, EndSize + LongestComment + LocatorSize));
    std::vector<std::uint8_t> tail(tailSize);
    if (!ReadAt(handle, fileSize - tailSize, tail.data(), tailSize)) {
        return false;
    }
    bool found = false;
    std::size_t chosen = 0;
    for (std::size_t at = tailSize - EndSize + 1; at-- > 0;) {
        if (Get32(tail.data() + at) != EndSignature) {
            continue;
        }
        const bool fits = IsTheEnd(tail, at, fileSize - tailSize);
        if (!found || fits) {
            chosen = at;
        }
        found = true;
        if (fits) {
            break;
        }
    }
    if (!found) {
        return false;
    }
    const std::uint8_t* end = tail.data() + chosen;
    place = {Get32(end + 16), Get32(end + 12), Get16(end + 10), fileSize};
    if (chosen >= LocatorSize) {
        ApplyZip64End(handle, end - LocatorSize, place);
    }
    return true;
}

// The central directory, read front to back through a window of fixed size.
struct DirectoryStream {
    std::int16_t handle;
    std::uint64_t left; // bytes of the directory not yet read into the window
    std::vector<std::uint8_t> window;
    std::size_t begin = 0;
    std::size_t end = 0;

    std::size_t Held() const { return end - begin; }

    // Makes at least count bytes (count at most the window's size) available, if there are.
    bool Need(std::size_t count) {
        if (Held() >= count) {
            return true;
        }
        std::copy(window.begin() + static_cast<std::ptrdiff_t>(begin),
                  window.begin() + static_cast<std::ptrdiff_t>(end), window.begin());
        end = Held();
        begin = 0;
        auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(window.size() - end, left));
        std::size_t got = ReadSome(handle, window.data() + end, wanted);
        left -= got;
        end += got;
        return Held() >= count;
    }

    bool Skip(std::uint64_t count) {
        while (count > 0) {
            if (!Need(1)) {
                return false;
            }
            auto step = static_cast<std::size_t>(std::min<std::uint64_t>(count, Held()));
            begin += step;
            count -= step;
        }
        return true;
    }

    const std::uint8_t* Take(std::size_t count) {
        if (!Need(count)) {
            return nullptr;
        }
        const std::uint8_t* at = window.data() + begin;
        begin += count;
        return at;
    }
};

// The 8-byte numbers of a ZIP64 extra field stand in the order of the fields they replace,
// each present only where that field holds its escape value.
void ApplyZip64Extra(const std::uint8_t* data, std::size_t size, const std::uint8_t* record,
                     ZipRecord& entry) {
    std::size_t at = 0;
    auto takeWide = [&](std::uint64_t& value) {
        if (at + 8 <= size) {
            value = Get64(data + at);
            at += 8;
            entry.wideSizes = 1;
        }
    };
    std::uint64_t uncompressed = 0;
    std::uint64_t compressed = entry.compressedSize;
    std::uint64_t offset = entry.offset;
    if (Get32(record + 24) == Escape32) {
        takeWide(uncompressed);
    }
    if (Get32(record + 20) == Escape32) {
        takeWide(compressed);
    }
    if (Get32(record + 42) == Escape32) {
        takeWide(offset);
    }
    entry.compressedSize = compressed & (~std::uint64_t{0} >> 1);
    entry.offset = offset;
}

bool ReadExtraField(DirectoryStream& stream, std::size_t length, const std::uint8_t* record,
                    ZipRecord& entry) {
    while (length >= 4) {
        const std::uint8_t* head = stream.Take(4);
        if (head == nullptr) {
            return false;
        }
        std::uint16_t tag = Get16(head);
        std::size_t size = std::min<std::size_t>(Get16(head + 2), length - 4);
        length -= 4 + size;
        if (tag == Zip64ExtraTag && size <= 32) {
            const std::uint8_t* data = stream.Take(size);
            if (data == nullptr) {
                return false;
            }
            ApplyZip64Extra(data, size, record, entry);
        } else if (!stream.Skip(size)) {
            return false;
        }
    }
    return stream.Skip(length);
}

bool ReadRecord(DirectoryStream& stream) {
    const std::uint8_t* taken = stream.Take(RecordSize);
    if (taken == nullptr || Get32(taken) != RecordSignature) {
        return false;
    }
    std::uint8_t record[RecordSize];
    std::copy(taken, taken + RecordSize, record);
    ZipRecord entry{Get32(record + 42), Get32(record + 20), 0};
    bool wide = Get32(record + 20) == Escape32 || Get32(record + 24) == Escape32;
    if (!stream.Skip(Get16(record + 28)) ||
        !ReadExtraField(stream, Get16(record + 30), record, entry) ||
        !stream.Skip(Get16(record + 32))) {
        return false;
    }
    entry.wideSizes = wide || entry.wideSizes;
    Records.push_back(entry);
    return true;
}

void ReadRecords(std::int16_t handle, const DirectoryPlace& place) {
    std::uint64_t position = 0;
    if (SeekTo(handle, 0, static_cast<std::int64_t>(place.start), position) != 0) {
        return;
    }
    // The numbers come from the file: a damaged one must not ask for more than the file holds.
    const std::uint64_t room = place.fileSize - std::min(place.start, place.fileSize);
    const std::uint64_t size = std::min(place.size, room);
    DirectoryStream stream{handle, size, std::vector<std::uint8_t>(0x20000)};
    constexpr std::uint64_t ReservedAtMost = 0x10000; // beyond that, the records read decide
    Records.reserve(
        static_cast<std::size_t>(std::min({place.entries, size / RecordSize, ReservedAtMost})));
    for (std::uint64_t i = 0; i < place.entries && ReadRecord(stream); ++i) {
    }
    std::sort(Records.begin(), Records.end(),
              [](const ZipRecord& a, const ZipRecord& b) { return a.offset < b.offset; });
}

} // namespace

bool LoadZipCentralDirectory(std::int16_t handle) {
    if (Tried) {
        return Loaded;
    }
    Tried = true;
    DirectoryPlace place{};
    if (!FindDirectory(handle, place)) {
        return false;
    }
    DirectoryStart = place.start;
    try {
        ReadRecords(handle, place);
    } catch (const std::bad_alloc&) {
        // A directory too large to index leaves the walk to the sizes in the local headers.
        Records.clear();
        return false;
    }
    Loaded = true;
    return true;
}

bool ZipCentralDirectoryTried() {
    return Tried;
}

bool FindZipRecord(std::uint64_t headerPosition, ZipRecordSizes& sizes) {
    while (NextRecord < Records.size() && Records[NextRecord].offset < headerPosition) {
        ++NextRecord;
    }
    if (NextRecord >= Records.size() || Records[NextRecord].offset != headerPosition) {
        return false;
    }
    std::size_t after = NextRecord + 1;
    while (after < Records.size() && Records[after].offset == headerPosition) {
        ++after;
    }
    const ZipRecord& found = Records[NextRecord];
    sizes.compressedSize = found.compressedSize;
    sizes.nextStart = after < Records.size() ? Records[after].offset : DirectoryStart;
    sizes.wideSizes = found.wideSizes != 0;
    return true;
}

void ResetZipCentralDirectory() {
    Records.clear();
    Records.shrink_to_fit();
    NextRecord = 0;
    DirectoryStart = 0;
    Tried = false;
    Loaded = false;
}

} // namespace korvane
