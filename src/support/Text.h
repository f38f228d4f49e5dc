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
// The last two characters of "0" and n's decimal digits: a sign stands first for -9 to -1.
ByteString Pad2(int n);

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
