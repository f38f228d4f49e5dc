// Texts at the Windows seam: the system's UTF-16 names and paths, and the UTF-8 bytes the DOS view
// keeps. A name on disk may hold a lone surrogate (NTFS takes any 16-bit units); it travels as its
// three-byte form, so every listed name comes back to the system as the very same name.
#pragma once

#include <cstddef>
#include <string>

namespace korvane {

std::wstring WideOf(const std::string& text);
std::string NarrowOf(const std::wstring& text);

// Puts the UTF-16 form of as many whole characters of the UTF-8 bytes as fit into room units of
// out, without taking any memory, so an ending run can use it: gives the bytes taken, and the
// units put in written.
std::size_t WideInto(const char* bytes, std::size_t length, wchar_t* out, std::size_t room,
                     std::size_t& written);

} // namespace korvane
