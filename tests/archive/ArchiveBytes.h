// Hand-made archive bytes for the tests of the reader, the redater and the runs, the benchmark
// aside.
#pragma once

#include "support_lib/DosStamps.h"

#include <cstdint>
#include <string>
#include <vector>

namespace korvane::test {

inline void Put16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

inline void Put32(std::string& out, std::uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

struct ZipEntry {
    std::string name;
    std::uint16_t date = PackDate(2001, 2, 3);
    std::uint16_t time = PackTime(4, 5, 6);
    std::string data = "data";
    std::string extra;
    std::uint16_t flags = 0;
    // The local header's compressed-size field; by default the data's length, and 0 with
    // flag bit 3. The uncompressed-size field is the same unless given apart.
    std::int64_t sizeField = -1;
    std::int64_t uncompressedField = -1;
};

inline std::string ZipLocalHeader(const ZipEntry& entry) {
    std::string out = "PK\x03\x04";
    Put16(out, 20);
    Put16(out, entry.flags);
    Put16(out, 0);
    Put16(out, entry.time);
    Put16(out, entry.date);
    Put32(out, 0);
    std::uint32_t size = entry.sizeField >= 0     ? static_cast<std::uint32_t>(entry.sizeField)
                         : (entry.flags & 8) != 0 ? 0
                                                  : static_cast<std::uint32_t>(entry.data.size());
    Put32(out, size);
    Put32(out, entry.uncompressedField >= 0 ? static_cast<std::uint32_t>(entry.uncompressedField)
                                            : size);
    Put16(out, static_cast<std::uint32_t>(entry.name.size()));
    Put16(out, static_cast<std::uint32_t>(entry.extra.size()));
    return out + entry.name + entry.extra;
}

inline std::string ZipCentralRecord(const ZipEntry& entry, std::uint32_t offset) {
    std::string out = "PK\x01\x02";
    Put16(out, 20);
    Put16(out, 20);
    Put16(out, entry.flags);
    Put16(out, 0);
    Put16(out, entry.time);
    Put16(out, entry.date);
    Put32(out, 0);
    Put32(out, static_cast<std::uint32_t>(entry.data.size()));
    Put32(out, static_cast<std::uint32_t>(entry.data.size()));
    Put16(out, static_cast<std::uint32_t>(entry.name.size()));
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, 0);
    Put32(out, 0);
    Put32(out, offset);
    return out + entry.name;
}

// The end record of a central directory of count records, size bytes long, starting at start;
// no comment.
inline std::string ZipEndRecord(std::size_t count, std::size_t size, std::uint32_t start) {
    std::string end = "PK\x05\x06";
    Put32(end, 0);
    Put16(end, static_cast<std::uint32_t>(count));
    Put16(end, static_cast<std::uint32_t>(count));
    Put32(end, static_cast<std::uint32_t>(size));
    Put32(end, start);
    Put16(end, 0);
    return end;
}

// A whole archive: local headers, data (and with flag bit 3 a data descriptor of
// descriptorSize bytes, 12 or 16), the central directory and its end record.
inline std::string ZipArchive(const ZipEntry* entries, std::size_t count,
                              std::size_t descriptorSize = 16) {
    std::string out;
    std::string directory;
    for (std::size_t i = 0; i < count; ++i) {
        const ZipEntry& entry = entries[i];
        directory += ZipCentralRecord(entry, static_cast<std::uint32_t>(out.size()));
        out += ZipLocalHeader(entry) + entry.data;
        if ((entry.flags & 8) != 0) {
            std::string descriptor = descriptorSize == 16 ? "PK\x07\x08" : "";
            Put32(descriptor, 0);
            Put32(descriptor, static_cast<std::uint32_t>(entry.data.size()));
            Put32(descriptor, static_cast<std::uint32_t>(entry.data.size()));
            out += descriptor;
        }
    }
    return out + directory +
           ZipEndRecord(count, directory.size(), static_cast<std::uint32_t>(out.size()));
}

inline std::string ZipArchive(const std::vector<ZipEntry>& entries) {
    return ZipArchive(entries.data(), entries.size());
}

// An ARC entry header and its data; method 1 has the short header.
inline std::string ArcEntry(const std::string& name13, std::uint8_t method, std::uint16_t date,
                            std::uint16_t time, const std::string& data) {
    std::string out = "\x1A";
    out += static_cast<char>(method);
    std::string name = name13;
    name.resize(13, '\0');
    out += name;
    Put32(out, static_cast<std::uint32_t>(data.size()));
    Put16(out, date);
    Put16(out, time);
    Put16(out, 0);
    if (method != 1) {
        Put32(out, static_cast<std::uint32_t>(data.size()));
    }
    return out + data;
}

} // namespace korvane::test
