#include "archive/ArchiveReader.h"
#include "support/Text.h"

#include <algorithm>
#include <cstddef>

namespace korvane {

namespace {

constexpr std::uint8_t Star = '*';
constexpr std::uint8_t Query = '?';
constexpr std::uint8_t Dot = '.';
constexpr std::uint8_t Blank = ' ';
constexpr std::size_t DotPlace = 8;
constexpr std::size_t FormWidth = 12;

struct FormText {
    std::string_view text;
    std::size_t at;
    bool isMask;
};

// How the taking of a field's characters ended.
enum class FieldEnd { Full, Dot, TextEnd };

// Takes characters into the places from place to end, until the text or a zero byte ends it, or
// (in the base) a "." is taken; a mask's "*" fills the rest with "*". A field that is not full
// ends with one zero byte and is blank to its end.
FieldEnd TakeField(MatchForm& form, std::size_t place, std::size_t end, FormText& from) {
    while (place < end) {
        if (from.at >= from.text.size() || from.text[from.at] == 0) {
            form[place] = 0;
            return FieldEnd::TextEnd;
        }
        const auto c = static_cast<std::uint8_t>(from.text[from.at++]);
        if (c == Dot && end == DotPlace) {
            form[place] = 0;
            return FieldEnd::Dot;
        }
        if (c == Star && from.isMask) {
            std::fill(form.begin() + static_cast<std::ptrdiff_t>(place),
                      form.begin() + static_cast<std::ptrdiff_t>(end), Star);
            place = end;
        } else {
            form[place++] = c;
        }
    }
    return FieldEnd::Full;
}

} // namespace

MatchForm MakeMatchForm(std::string_view text, bool isMask) {
    MatchForm form;
    form.fill(Blank);
    form[DotPlace] = Dot;
    FormText from{text, 0, isMask};
    FieldEnd base = TakeField(form, 0, DotPlace, from);
    // A full base passes over the rest of the text up to the next ".", zero bytes too.
    if (base == FieldEnd::Full) {
        const std::size_t dot = text.find(static_cast<char>(Dot), from.at);
        base = dot == std::string_view::npos ? FieldEnd::TextEnd : FieldEnd::Dot;
        from.at = dot + 1; // where the extension begins
    }
    // Without a "." there is no extension.
    if (base != FieldEnd::Dot) {
        from.at = text.size();
    }
    TakeField(form, DotPlace + 1, FormWidth, from);
    return form;
}

bool MaskMatches(const MatchForm& mask, const MatchForm& name) {
    for (std::size_t i = 0; i < FormWidth; ++i) {
        const auto m = static_cast<char>(mask[i]);
        const auto n = static_cast<char>(name[i]);
        if (m != Star && UpperCaseOf(m) != UpperCaseOf(n) && !(m == Query && n != 0)) {
            return false;
        }
    }
    return true;
}

} // namespace korvane
