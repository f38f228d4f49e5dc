#include "console/Display.h"

namespace korvane {

namespace {

constexpr std::uint16_t MonochromeSegment = 0xB000;
constexpr std::uint16_t ColourSegment = 0xB800;
constexpr std::uint16_t TextPageLength = 4096; // 80 x 25 cells, rounded up to whole 4 KB

} // namespace

// Only the first colour adapter lets a write collide with the beam; the EGA and the VGA (and a
// monochrome adapter) take cells at any time.
DisplayFacts FactsOf(DisplayKind kind) {
    return {kind == DisplayKind::Monochrome ? MonochromeSegment : ColourSegment, TextPageLength,
            kind == DisplayKind::Cga};
}

} // namespace korvane
