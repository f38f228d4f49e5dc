// Code page 437, the character set of the PC text screen, as Unicode for the host's terminal.
#pragma once

#include <array>
#include <cstdint>

namespace korvane {

// One screen byte as the terminal gets it: one to three bytes.
struct Cp437Glyph {
    char bytes[3];
    std::uint8_t length;
};

// The glyph of every screen byte, encoded as UTF-8. The control bytes 01h-1Fh and 7Fh have
// glyphs of their own on the PC screen, so none of them becomes a control character; 00h shows
// as a blank.
const std::array<Cp437Glyph, 256>& Cp437Utf8Glyphs();
// The same glyphs as their nearest ASCII characters, one each, for a terminal whose character
// set is not UTF-8; the printable ASCII bytes stand for themselves.
const std::array<Cp437Glyph, 256>& Cp437AsciiGlyphs();

} // namespace korvane
