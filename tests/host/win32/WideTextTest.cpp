// Names and paths between the system's UTF-16 and the DOS view's UTF-8: every name the system
// lists must come back to it as the very same name.
#include "host/win32/WideText.h"

#include <gtest/gtest.h>
#include <string>

namespace korvane {
namespace {

TEST(WideText, EveryListedNameComesBackAsTheSameName) {
    struct Case {
        std::wstring wide;
        std::string narrow;
    };
    const Case cases[] = {
        {L"A.ZIP", "A.ZIP"},
        {L"", ""},
        {L"\u00C4rger.zip", "\xC3\x84rger.zip"},                    // two bytes
        {L"\u65E5\u672C.zip", "\xE6\x97\xA5\xE6\x9C\xAC.zip"},      // three bytes
        {L"\U0001F600.zip", "\xF0\x9F\x98\x80.zip"},                // a surrogate pair, four bytes
        {std::wstring(1, wchar_t(0xD800)) + L"x", "\xED\xA0\x80x"}, // a lone high surrogate
        {L"x" + std::wstring(1, wchar_t(0xDFFF)), "x\xED\xBF\xBF"}, // a lone low one, at the end
        {std::wstring(1, wchar_t(0xDC00)) + std::wstring(1, wchar_t(0xD800)),
         "\xED\xB0\x80\xED\xA0\x80"}, // the two halves in the wrong order are no pair
        {L"\uFFFF", "\xEF\xBF\xBF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.narrow);
        EXPECT_EQ(NarrowOf(c.wide), c.narrow);
        EXPECT_EQ(WideOf(c.narrow), c.wide);
    }
}

TEST(WideText, BytesThatAreNoUtf8BecomeReplacementCharacters) {
    const std::wstring replaced(1, wchar_t(0xFFFD));
    struct Case {
        std::string narrow;
        std::wstring wide;
    };
    const Case cases[] = {
        {"\xFF", replaced}, // never a UTF-8 byte
        {"\x80"
         "A",
         replaced + L"A"},                                // a continuation with no lead
        {"\xC0\xAF", replaced + replaced},                // an overlong "/"
        {"\xE0\x80\xAF", replaced + replaced + replaced}, // another overlong "/"
        {"\xE6\x97", replaced + replaced},                // cut short at the end
        {"\xE6"
         "A",
         replaced + L"A"},                                               // cut short by a letter
        {"\xF4\x90\x80\x80", replaced + replaced + replaced + replaced}, // beyond U+10FFFF
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.narrow));
        EXPECT_EQ(WideOf(c.narrow), c.wide);
    }
}

// A write to the console goes out in pieces of a fixed size: a piece ends before a character
// that does not fit whole, and the next one begins with it.
TEST(WideText, AFixedRoomTakesOnlyWholeCharacters) {
    const std::string text = "a\xF0\x9F\x98\x80\xE2\x96\xA0"; // a, a surrogate pair, a square
    struct Case {
        std::size_t room;
        std::size_t taken;
        std::wstring put;
    };
    const Case cases[] = {
        {0, 0, L""},
        {1, 1, L"a"},
        {2, 1, L"a"}, // the pair needs two units
        {3, 5, L"a\U0001F600"},
        {4, 8, L"a\U0001F600\u25A0"},
        {9, 8, L"a\U0001F600\u25A0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.room);
        wchar_t out[9];
        std::size_t written = 99;
        EXPECT_EQ(WideInto(text.data(), text.size(), out, c.room, written), c.taken);
        EXPECT_EQ(std::wstring(out, written), c.put);
    }
}

} // namespace
} // namespace korvane
