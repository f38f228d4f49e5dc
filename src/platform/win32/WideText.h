// Texts at the Windows seam: the system's UTF-16 names and paths, and the UTF-8 bytes the DOS view
// keeps. A name on disk may hold a lone surrogate (NTFS takes any 16-bit units); it travels as its
// three-byte form, so every listed name comes back to the system as the very same name.
#pragma once

#include <string>

namespace korvane {

std::wstring WideOf(const std::string& text);
std::string NarrowOf(const std::wstring& text);

} // namespace korvane
