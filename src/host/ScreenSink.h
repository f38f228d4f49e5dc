// The text screen as the console hands it to the host's output: rows of cells, each a character
// of code page 437 and a PC attribute. The host keeps no screen of its own and never asks the
// console for one: what it writes is what it is handed here.
// The console hands rows over and flushes them with endings held (host/Process.h).
#pragma once

#include <array>
#include <cstdint>

namespace korvane {

inline constexpr int ScreenRows = 25;
inline constexpr int ScreenColumns = 80;

struct ScreenCell {
    std::uint8_t character;
    std::uint8_t attribute;
};

using ScreenRow = std::array<ScreenCell, ScreenColumns>;

// A row that a scroll of the whole screen lifted above the two rows messages are written on:
// nothing changes it any more. Rows come top first, each once.
void ScreenRowDone(const ScreenRow& row);
// The two rows messages are written on, as they stand after each change; what they still hold
// when the run ends is written then.
void ScreenLastRows(const ScreenRow& messageRow, const ScreenRow& bottomRow);
// The change the console was making is whole: the rows done go out as the output takes them.
void ScreenFlush();
void ScreenBell();
void ScreenCursorShown(bool shown);

} // namespace korvane
