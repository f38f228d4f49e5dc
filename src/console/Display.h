// The PC display adapters the console knows, and what each means for its text screen.
#pragma once

#include <cstdint>

namespace korvane {

enum class DisplayKind { Monochrome, Cga, Ega, Vga };

struct DisplayFacts {
    std::uint16_t segment;    // where screen memory starts
    std::uint16_t pageLength; // bytes from one page of the text mode to the next
    bool retraceWait;         // cells are written only during a retrace, or the screen shows snow
};

DisplayFacts FactsOf(DisplayKind kind);

} // namespace korvane
