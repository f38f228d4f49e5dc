/*
 * Checks how archive names and masks become fixed twelve-byte forms, and how two such forms are
 * compared. Each form holds eight bytes of base, a dot and three of extension; a short field ends
 * in a zero byte and is padded with spaces. The first tests pin the bytes of the forms, and the
 * last builds a mask and a name form for each row and matches them.
 */
#include "archive/ArchiveReader.h"

#include <gtest/gtest.h>
#include <string>

namespace korvane {
namespace {

// A form written out, with "0" standing for the zero byte.
MatchForm Form(const std::string& written) {
    MatchForm form{};
    // The form's size sets the count, so the written text must be at least as long.
    for (std::size_t i = 0; i < form.size(); ++i) {
        // Every '0' turns into a zero byte, so no expected form can contain the digit itself.
        form[i] = static_cast<std::uint8_t>(written[i] == '0' ? '\0' : written[i]);
    }
    return form;
}

struct FormCase {
    std::string text;
    // True lets '*' fill the rest of its field; false keeps it as a plain character, as in
    // "a*?.x".
    bool isMask;
    std::string form;
};

TEST(MakeMatchForm, PutsNamesAndMasksInTheirPlaces) {
    const FormCase cases[] = {
        {"README.TXT", false, "README0 .TXT"},
        {"*.*", true, "********.***"},
        {"*", true, "********.0  "},
        {"*.TXT", true, "********.TXT"},
        {"A*B.T*", true, "A*******.T**"},
        {"???", true, "???0    .0  "},
        {"", false, "0       .0  "},
        {"DOCS/READ.ME", false, "DOCS/REA.ME0"},
        {"LONGFILENAME.TXT", false, "LONGFILE.TXT"},
        {"NOEXT", false, "NOEXT0  .0  "},
        {"TRAIL.", false, "TRAIL0  .0  "},
        {".PROFILE", false, "0       .PRO"},
        {"A.B.C", false, "A0      .B.C"},
        {"a*?.x", false, "a*?0    .x0 "},
        {"ABCDEFGHIJ", false, "ABCDEFGH.0  "},
    };
    for (const FormCase& c : cases) {
        EXPECT_EQ(MakeMatchForm(c.text, c.isMask), Form(c.form)) << c.text;
    }
}

TEST(MakeMatchForm, ZeroByteEndsAFieldButNotTheSkip) {
    // In the base a zero byte ends the name; past a full base it is passed over to the ".".
    EXPECT_EQ(MakeMatchForm(std::string("AB\0.TXT", 7), false), Form("AB0     .0  "));
    // The length is passed because a plain literal would stop at its zero byte. Here "I" and the
    // zero are skipped after eight characters.
    EXPECT_EQ(MakeMatchForm(std::string("ABCDEFGHI\0.TXT", 14), false), Form("ABCDEFGH.TXT"));
    EXPECT_EQ(MakeMatchForm(std::string("A.T\0X", 5), false), Form("A0      .T0 "));
}

struct MatchCase {
    std::string mask;
    std::string name;
    bool matches;
};

TEST(MaskMatches, FollowsEightDotThreeRules) {
    const MatchCase cases[] = {
        {"*.*", "README.TXT", true},
        {"*.*", "NOEXT", true},
        {"*.*", "", true},
        {"*.*", "DOCS/READ.ME", true},
        {"*.TXT", "README.TXT", true},
        {"*.TXT", "readme.txt", true},
        {"*.txt", "README.TXT", true},
        {"*.TXT", "B.DOC", false},
        {"*", "NOEXT", true},
        {"*", "A.TXT", false},
        {"???", "ABC", true},
        {"???", "AB", false},
        {"???", "ABCD", false},
        {"A?C.*", "abc.z", true},
        {"LONGFILE.TXT", "LONGFILENAME.TXT", true},
        // Only a to z have a case.
        {"\x82.*", "\x90.X", false},
        {"R*.D?C", "README.DOC", true},
        {"R*.D?C", "README.DC", false},
    };
    for (const MatchCase& c : cases) {
        EXPECT_EQ(MaskMatches(MakeMatchForm(c.mask, true), MakeMatchForm(c.name, false)), c.matches)
            << c.mask << " against " << c.name;
    }
}

} // namespace
} // namespace korvane
