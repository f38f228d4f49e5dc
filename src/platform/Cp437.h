// Code page 437, the character set of the PC text screen, as Unicode for the host's terminal.
#pragma once

#include <cstdint>
#include <string>

namespace korvane {

// Appends the glyph of a screen byte to out, encoded as UTF-8. The control bytes 01h-1Fh and 7Fh
// have glyphs of their own on the PC screen, so none of them becomes a control character; 00h
// shows as a blank.
void AppendCp437AsUtf8(std::uint8_t byte, std::string& out);

} // namespace korvane
