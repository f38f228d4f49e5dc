// Code page 437, the character set of the PC text screen, as Unicode for the host's terminal.
#pragma once

#include <cstdint>

namespace korvane {

// The glyph of a screen byte as a Unicode character. The control bytes 01h-1Fh and 7Fh have
// glyphs of their own on the PC screen, so none of them becomes a control character; 00h shows
// as a blank.
char32_t Cp437Unicode(std::uint8_t byte);
// The same glyph as its nearest ASCII character, for a terminal whose character set is not
// UTF-8; the printable ASCII bytes stand for themselves.
char Cp437Ascii(std::uint8_t byte);

} // namespace korvane
