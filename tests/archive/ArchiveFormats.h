// What the tests of LZH, ARJ and ZOO archives share: the fixtures, the dates an independent
// reader listed for them, and a walk of bytes as an archive of a given name.
#pragma once

#include "archive/ArchiveReader.h"
#include "archive/LittleEndian.h"
#include "run/ProgramReset.h"
#include "support_lib/TestSupport.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace korvane::test {

// A stamp as "YYYY-MM-DD HH:MM:SS".
using Stamp = std::string;

inline Stamp StampText(int year, int month, int day, int hour, int minute, int second) {
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour,
                  minute, second);
    return text;
}

// The dates an independent reader listed, "YYYY-MM-DD HH:MM:SS name" in universal time, to the
// two seconds a DOS time keeps.
inline std::vector<Stamp> Listed(const std::string& fixture) {
    std::ifstream in(FixturePath("archive/fixtures/" + fixture + ".dates"));
    std::vector<Stamp> stamps;
    for (std::string line; std::getline(in, line);) {
        int year, month, day, hour, minute, second;
        if (std::sscanf(line.c_str(), "%d-%d-%d %d:%d:%d", &year, &month, &day, &hour, &minute,
                        &second) == 6) {
            stamps.push_back(StampText(year, month, day, hour, minute, second - second % 2));
        }
    }
    return stamps;
}

inline std::string Fixture(const std::string& name) {
    return ReadFile(FixturePath("archive/fixtures/" + name));
}

inline void Set32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<char>(value >> (8 * i));
    }
}

inline std::uint32_t At32(const std::string& bytes, std::size_t at) {
    return Get32(reinterpret_cast<const std::uint8_t*>(bytes.data() + at));
}

class ArchiveFormatsTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetProgram(); }
    void TearDown() override { ArchiveClose(); }

    // Walks the bytes as an archive of this name to its end and closes it; the open's status is
    // 0 where it found a first entry.
    std::vector<Stamp> Walk(const std::string& name, const std::string& bytes,
                            std::int16_t& openStatus) {
        WriteFile(dir / name, bytes);
        std::vector<Stamp> stamps;
        openStatus = ArchiveOpen(DosPathOf(dir / name), "*.*");
        for (std::int16_t status = openStatus; status == 0; status = ArchiveNext()) {
            std::int16_t month, day, year, hour, minute, second;
            EntryDate(month, day, year);
            EntryTime(hour, minute, second);
            stamps.push_back(StampText(year, month, day, hour, minute, second));
        }
        EXPECT_EQ(ArchiveNext(), -1);
        ArchiveClose();
        return stamps;
    }

    std::vector<Stamp> Walk(const std::string& name, const std::string& bytes) {
        std::int16_t openStatus = 0;
        std::vector<Stamp> stamps = Walk(name, bytes, openStatus);
        EXPECT_EQ(openStatus, stamps.empty() ? -1 : 0) << name;
        return stamps;
    }

    TempDir dir;
};

// The fixtures of the layouts that only their content chooses; each test that walks them all
// takes a new layout's fixtures once they are named here.
inline const char* const Fixtures[] = {"LHTOOL0.LZH", "LHTOOL1.LZH", "LHTOOL2.LZH",
                                       "HANDLZ0.LZH", "HANDLZ1.LZH", "HANDLZ2.LZH",
                                       "ARJTOOL.ARJ", "HANDDOS.ARJ", "HANDZOO.ZOO"};

} // namespace korvane::test
