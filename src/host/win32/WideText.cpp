#include "host/win32/WideText.h"

#include <cstdint>

namespace korvane {

namespace {

constexpr char32_t Replacement = 0xFFFD;
// The smallest code point that needs a sequence of each length: a smaller one is overlong.
constexpr char32_t Smallest[5] = {0, 0, 0x80, 0x800, 0x10000};

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The code point that starts at text[at] of size bytes, and how many bytes it takes; a byte that
// starts no well-formed sequence is one byte of U+FFFD. Surrogates are taken in their three-byte
// form.
char32_t DecodeAt(const char* text, std::size_t size, std::size_t at, std::size_t& length) {
    const auto lead = static_cast<unsigned char>(text[at]);
    length = 1;
    if (lead < 0x80) {
        return lead;
    }
    std::size_t count = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (lead >= 0xF5 || count == 0 || at + count > size) {
        return Replacement;
    }
    char32_t point = lead & (0x7F >> count);
    for (std::size_t i = 1; i < count; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if (!IsContinuation(next)) {
            return Replacement;
        }
        point = (point << 6) | (next & 0x3F);
    }
    if (point < Smallest[count] || point > 0x10FFFF) {
        return Replacement; // an overlong form, or beyond Unicode
    }
    length = count;
    return point;
}

void AppendUtf8(char32_t point, std::string& out) {
    if (point < 0x80) {
        out += static_cast<char>(point);
    } else if (point < 0x800) {
        out += static_cast<char>(0xC0 | (point >> 6));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        out += static_cast<char>(0xE0 | (point >> 12));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (point >> 18));
        out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
}

} // namespace

std::size_t WideInto(const char* bytes, std::size_t length, wchar_t* out, std::size_t room,
                     std::size_t& written) {
    std::size_t at = 0;
    written = 0;
    while (at < length) {
        std::size_t taken = 0;
        const char32_t point = DecodeAt(bytes, length, at, taken);
        const std::size_t units = point >= 0x10000 ? 2 : 1;
        if (written + units > room) {
            break;
        }
        if (units == 2) {
            out[written++] = static_cast<wchar_t>(0xD800 + ((point - 0x10000) >> 10));
            out[written++] = static_cast<wchar_t>(0xDC00 + ((point - 0x10000) & 0x3FF));
        } else {
            out[written++] = static_cast<wchar_t>(point);
        }
        at += taken;
    }
    return at;
}

std::wstring WideOf(const std::string& text) {
    std::wstring wide(text.size(), L'\0'); // never more units than bytes
    std::size_t written = 0;
    WideInto(text.data(), text.size(), wide.data(), wide.size(), written);
    wide.resize(written);
    return wide;
}

std::string NarrowOf(const std::wstring& text) {
    std::string narrow;
    narrow.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char32_t unit = static_cast<std::uint16_t>(text[at]);
        const char32_t next = at + 1 < text.size() ? static_cast<std::uint16_t>(text[at + 1]) : 0;
        if (unit >= 0xD800 && unit <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) { // a pair
            AppendUtf8(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00), narrow);
            ++at;
        } else {
            AppendUtf8(unit, narrow); // a lone surrogate keeps its own three bytes
        }
    }
    return narrow;
}

} // namespace korvane
