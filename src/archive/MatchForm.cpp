#include "archive/ArchiveReader.h"
#include "support/Text.h"

#include <cstddef>

namespace korvane {

namespace {

constexpr std::uint8_t Star = '*';
constexpr std::uint8_t Query = '?';
constexpr std::uint8_t Dot = '.';
constexpr std::uint8_t Blank = ' ';
constexpr std::size_t BaseWidth = 8;
constexpr std::size_t DotPlace = 8;
constexpr std::size_t ExtensionStart = 9;
constexpr std::size_t FormWidth = 12;

// A field that is not full ends with one zero byte and is blank to its end.
void CompleteField(MatchForm& form, std::size_t next, std::size_t end) {
    if (next < end) {
        form[next] = 0;
        for (std::size_t i = next + 1; i < end; ++i) {
            form[i] = Blank;
        }
    }
}

void FillField(MatchForm& form, std::size_t next, std::size_t end, std::uint8_t with) {
    for (std::size_t i = next; i < end; ++i) {
        form[i] = with;
    }
}

// Where the walk through the text goes after the base field.
enum class AfterBase { Skip, Extension, NoExtension };

struct FormCursor {
    const std::uint8_t* text;
    std::size_t length;
    std::size_t at;
    bool isMask;
    bool Exhausted() const { return at >= length; }
};

AfterBase TakeBase(MatchForm& form, FormCursor& cursor, std::size_t& baseCount) {
    while (baseCount < BaseWidth) {
        if (cursor.Exhausted() || cursor.text[cursor.at] == 0) {
            return AfterBase::NoExtension;
        }
        std::uint8_t c = cursor.text[cursor.at++];
        if (c == Dot) {
            return AfterBase::Extension;
        }
        if (c == Star && cursor.isMask) {
            FillField(form, baseCount, BaseWidth, Star);
            baseCount = BaseWidth;
            return cursor.Exhausted() ? AfterBase::NoExtension : AfterBase::Skip;
        }
        form[baseCount++] = c;
    }
    return AfterBase::Skip;
}

// Passes over the rest of an over-long base, zero bytes included, up to the next ".".
AfterBase SkipToDot(FormCursor& cursor) {
    while (!cursor.Exhausted()) {
        if (cursor.text[cursor.at++] == Dot) {
            return AfterBase::Extension;
        }
    }
    return AfterBase::NoExtension;
}

void TakeExtension(MatchForm& form, FormCursor& cursor) {
    std::size_t next = ExtensionStart;
    while (next < FormWidth) {
        if (cursor.Exhausted() || cursor.text[cursor.at] == 0) {
            CompleteField(form, next, FormWidth);
            return;
        }
        std::uint8_t c = cursor.text[cursor.at++];
        if (c == Star && cursor.isMask) {
            FillField(form, next, FormWidth, Star);
            return;
        }
        form[next++] = c;
    }
}

} // namespace

MatchForm MakeMatchForm(const std::uint8_t* text, std::size_t length, bool isMask) {
    MatchForm form{};
    FormCursor cursor{text, length, 0, isMask};
    std::size_t baseCount = 0;
    AfterBase next = TakeBase(form, cursor, baseCount);
    if (next == AfterBase::Skip) {
        next = SkipToDot(cursor);
    }
    // A "." that ends the text gives no extension.
    if (next == AfterBase::Extension && cursor.Exhausted()) {
        next = AfterBase::NoExtension;
    }
    CompleteField(form, baseCount, BaseWidth);
    form[DotPlace] = Dot;
    if (next == AfterBase::Extension) {
        TakeExtension(form, cursor);
    } else {
        form[ExtensionStart] = 0;
        form[ExtensionStart + 1] = Blank;
        form[ExtensionStart + 2] = Blank;
    }
    return form;
}

MatchForm MakeMatchForm(const ByteString& text, bool isMask) {
    return MakeMatchForm(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), isMask);
}

namespace {

std::uint8_t UpperLetter(std::uint8_t c) {
    return static_cast<std::uint8_t>(UpperCaseOf(static_cast<char>(c)));
}

} // namespace

bool MaskMatches(const MatchForm& mask, const MatchForm& name) {
    for (std::size_t i = 0; i < FormWidth; ++i) {
        std::uint8_t m = mask[i];
        std::uint8_t n = name[i];
        bool matches = m == Star || UpperLetter(m) == UpperLetter(n) || (m == Query && n != 0);
        if (!matches) {
            return false;
        }
    }
    return true;
}

} // namespace korvane
