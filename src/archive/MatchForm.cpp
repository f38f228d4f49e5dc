#include "archive/ArchiveReader.h"
#include "support/Text.h"

#include <algorithm>
#include <cstddef>

namespace korvane {

namespace {

constexpr char Star = '*';
constexpr char Query = '?';
constexpr char Dot = '.';
constexpr std::size_t DotPlace = 8;
constexpr std::size_t FormWidth = 12;
constexpr std::size_t Ended = std::string_view::npos;

// Takes the text's characters from at on into the places from place to end, until the text or a
// zero byte ends it, or (in the base) a "." comes; a mask's "*" fills the rest with "*". A field
// that is not full ends with one zero byte and is blank to its end. Gives where in the text the
// taking stopped, or Ended where the text or a zero byte ended it.
std::size_t TakeField(MatchForm& form, std::size_t place, std::size_t end, std::string_view text,
                      std::size_t at, bool isMask) {
    for (; place < end; ++place, ++at) {
        const char c = at < text.size() ? text[at] : '\0';
        if (c == '\0' || (c == Dot && end == DotPlace)) {
            form[place] = 0;
            return c == Dot ? at : Ended;
        }
        if (c == Star && isMask) {
            std::fill(form.begin() + static_cast<std::ptrdiff_t>(place),
                      form.begin() + static_cast<std::ptrdiff_t>(end), Star);
            return at + 1;
        }
        form[place] = static_cast<std::uint8_t>(c);
    }
    return at;
}

} // namespace

MatchForm MakeMatchForm(std::string_view text, bool isMask) {
    MatchForm form;
    form.fill(' ');
    form[DotPlace] = Dot;
    // A base that neither the text's end nor a zero byte ended passes over the rest of the text
    // up to the next ".", zero bytes too; without a "." there is no extension.
    const std::size_t baseEnd = TakeField(form, 0, DotPlace, text, 0, isMask);
    const std::size_t dot = baseEnd == Ended ? Ended : text.find(Dot, baseEnd);
    TakeField(form, DotPlace + 1, FormWidth, text, dot == Ended ? text.size() : dot + 1, isMask);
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
