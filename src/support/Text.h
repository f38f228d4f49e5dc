// Value operations on ByteString: building screen texts, cutting the command line, searching.
// Only the 26 ASCII letters have a case; every other byte is left as it is.
#pragma once

#include "support/ByteString.h"

namespace korvane {

ByteString CharOf(int code);
ByteString Spaces(int n);
ByteString LeftOf(const ByteString& s, int n);
ByteString RightOf(const ByteString& s, int n);
ByteString LTrim(const ByteString& s);
ByteString RTrim(const ByteString& s);
// The one upper-casing and lower-casing of the program, a to z and A to Z only.
inline char UpperCaseOf(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
ByteString UpperCase(const ByteString& s);
ByteString LowerCase(const ByteString& s);
ByteString IntToText(int n);
ByteString Pad2(int n);
// The two characters of Pad2(n), written at out: texts made of numbers need no Pad2 texts.
inline void PutPad2(char* out, int n) {
    // The last two characters of "0" and n's decimal digits: a sign stands first for -9 to -1.
    static constexpr char Pairs[] = "0001020304050607080910111213141516171819"
                                    "2021222324252627282930313233343536373839"
                                    "4041424344454647484950515253545556575859"
                                    "6061626364656667686970717273747576777879"
                                    "8081828384858687888990919293949596979899";
    const unsigned magnitude = n < 0 ? 0u - static_cast<unsigned>(n) : static_cast<unsigned>(n);
    const char* pair = Pairs + 2 * (magnitude % 100);
    out[0] = n < 0 && magnitude < 10 ? '-' : pair[0];
    out[1] = pair[1];
}

// First exact occurrence of pattern in text; an empty pattern gives 1 in a non-empty text.
int Instr(const ByteString& text, const ByteString& pattern);
// First match at or after start, "?" in the pattern matching any byte.
int InstrWild(int start, const ByteString& text, const ByteString& pattern);
// Last match, "?" in the pattern matching any byte.
int InstrRev(const ByteString& text, const ByteString& pattern);
// Collapses runs of c's first byte in s, in place; returns the length of the collapsed text,
// which stands in the first bytes of s (the rest of s is left over from before).
int CollapseRuns(ByteString& s, const ByteString& c);

} // namespace korvane
