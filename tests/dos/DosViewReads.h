// What the DOS view's tests read through it: the bytes a DOS path opens, the name a search finds.
#pragma once

#include "dos/Dos.h"
#include "run/ProgramReset.h"

#include <gtest/gtest.h>
#include <string>
#include <tuple>
#include <vector>

namespace korvane::test {

// What opening a DOS path (in this open mode) reads (at most 64 bytes), or the error as "#n".
inline std::string ContentOf(const std::string& dosPath, std::uint8_t mode = 0) {
    std::int16_t handle = -1;
    if (std::int16_t error = DosOpen(dosPath, mode, handle); error != 0) {
        return "#" + std::to_string(error);
    }
    char bytes[64] = {};
    std::uint16_t read = 0;
    DosRead(handle, reinterpret_cast<std::uint8_t*>(bytes), sizeof bytes, read);
    DosClose(handle);
    return std::string(bytes, read);
}

// The name a search for a DOS path finds (hidden files and directories included), or the error
// as "#n".
inline std::string FoundAs(const std::string& dosPath) {
    if (std::int16_t error = DosFindFirst(dosPath, DosHidden | DosDirectory); error != 0) {
        return "#" + std::to_string(error);
    }
    return DosCurrentSearchRecord()->name;
}

// Typed names, each with what opening it reads and the name a search finds: the same whether the
// view finds the name by itself or has read the whole listing first (readListing).
using TypedName = std::tuple<std::string, std::string, std::string>;
template <typename ReadListing>
void ExpectTypedNames(const std::string& base, const std::vector<TypedName>& cases,
                      ReadListing readListing) {
    for (const auto& [typed, content, found] : cases) {
        SCOPED_TRACE(typed);
        ResetProgram();
        EXPECT_EQ(ContentOf(base + typed), content);
        ResetProgram();
        EXPECT_EQ(FoundAs(base + typed), found);
        ResetProgram();
        readListing();
        EXPECT_EQ(ContentOf(base + typed), content);
        EXPECT_EQ(FoundAs(base + typed), found);
    }
}

} // namespace korvane::test
