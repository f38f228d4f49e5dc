// Fuzzes the 8.3 match forms of names and masks, and the comparison of the two.
//
// Input: the first byte gives the length of the mask text, the rest of that prefix is the mask,
// and what follows is the entry name. Both are arbitrary bytes, zero bytes and dots included.
#include "archive/ArchiveReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using korvane::ByteString;
using korvane::MakeMatchForm;
using korvane::MaskMatches;
using korvane::MatchForm;

void Check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

ByteString Upper(ByteString text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

ByteString Lower(ByteString text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// Within a field, a zero byte ends the characters and only blanks follow it; in a mask a "*"
// fills the field from its place to the field's end.
void CheckField(const MatchForm& form, std::size_t first, std::size_t end, bool isMask) {
    for (std::size_t place = first; place < end; ++place) {
        if (form[place] == 0) {
            for (std::size_t rest = place + 1; rest < end; ++rest) {
                Check(form[rest] == ' ');
            }
            return;
        }
        if (isMask && form[place] == '*') {
            for (std::size_t rest = place + 1; rest < end; ++rest) {
                Check(form[rest] == '*');
            }
            return;
        }
    }
}

void CheckShape(const MatchForm& form, bool isMask) {
    Check(form[8] == '.');
    CheckField(form, 0, 8, isMask);
    CheckField(form, 9, 12, isMask);
}

// The base field of a name: its characters before the first "." or zero byte, at most 8.
void CheckNameBase(const ByteString& name, const MatchForm& form) {
    std::size_t place = 0;
    for (; place < name.size() && place < 8; ++place) {
        const auto c = static_cast<std::uint8_t>(name[place]);
        if (c == '.' || c == 0) {
            break;
        }
        Check(form[place] == c);
    }
    if (place < 8) {
        Check(form[place] == 0);
    }
}

MatchForm FormOf(const char* text) {
    return MakeMatchForm(ByteString(text), true);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::size_t maskLength = data[0] < size - 1 ? data[0] : size - 1;
    const ByteString mask(reinterpret_cast<const char*>(data + 1), maskLength);
    const ByteString name(reinterpret_cast<const char*>(data + 1 + maskLength),
                          size - 1 - maskLength);

    const MatchForm maskForm = MakeMatchForm(mask, true);
    const MatchForm nameForm = MakeMatchForm(name, false);
    CheckShape(maskForm, true);
    CheckShape(nameForm, false);
    CheckNameBase(name, nameForm);

    // The form is a function of the text alone.
    Check(MakeMatchForm(name, false) == nameForm);
    // "*.*" selects every entry; every name, taken as a mask, selects itself.
    Check(MaskMatches(FormOf("*.*"), nameForm));
    Check(MaskMatches(nameForm, nameForm));
    // "*" selects exactly the names without an extension.
    const bool noExtension = nameForm[9] == 0 && nameForm[10] == ' ' && nameForm[11] == ' ';
    Check(MaskMatches(FormOf("*"), nameForm) == noExtension);
    // Letters match without regard to case, on either side.
    const bool matches = MaskMatches(maskForm, nameForm);
    Check(MaskMatches(maskForm, MakeMatchForm(Upper(name), false)) == matches);
    Check(MaskMatches(maskForm, MakeMatchForm(Lower(name), false)) == matches);
    Check(MaskMatches(MakeMatchForm(Lower(mask), true), nameForm) == matches);
    return 0;
}
