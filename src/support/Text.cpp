#include "support/Text.h"

#include <algorithm>
#include <cstddef>

namespace korvane {

namespace {

std::size_t Count(int n) {
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

// Blanks and NULs are trimmed.
const ByteString Trimmed(" \0", 2);

// Does pattern match text from 0-based index at, "?" in the pattern matching any byte?
bool MatchesAt(const ByteString& text, std::size_t at, const ByteString& pattern) {
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '?' && pattern[i] != text[at + i]) {
            return false;
        }
    }
    return true;
}

} // namespace

ByteString CharOf(int code) {
    return ByteString(1, static_cast<char>(code & 0xFF));
}

ByteString Spaces(int n) {
    return ByteString(Count(n), ' ');
}

ByteString LeftOf(const ByteString& s, int n) {
    return s.substr(0, std::min(Count(n), s.size()));
}

ByteString RightOf(const ByteString& s, int n) {
    std::size_t keep = std::min(Count(n), s.size());
    return s.substr(s.size() - keep);
}

ByteString LTrim(const ByteString& s) {
    const std::size_t first = s.find_first_not_of(Trimmed);
    return first == ByteString::npos ? ByteString() : s.substr(first);
}

ByteString RTrim(const ByteString& s) {
    return s.substr(0, s.find_last_not_of(Trimmed) + 1);
}

ByteString UpperCase(const ByteString& s) {
    ByteString result = s;
    for (char& c : result) {
        c = UpperCaseOf(c);
    }
    return result;
}

ByteString LowerCase(const ByteString& s) {
    ByteString result = s;
    for (char& c : result) {
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return result;
}

ByteString IntToText(int n) {
    return std::to_string(static_cast<long>(n));
}

// The last two characters of "0" and the number's digits: its last two digits, and a number from
// -9 to -1 keeps its sign. Made from the digits alone, with no texts built on the way: a report
// line takes six.
ByteString Pad2(int n) {
    const long long magnitude = n < 0 ? -static_cast<long long>(n) : n;
    const char tens = n < 0 && magnitude < 10 ? '-' : static_cast<char>('0' + magnitude / 10 % 10);
    return ByteString{tens, static_cast<char>('0' + magnitude % 10)};
}

int Instr(const ByteString& text, const ByteString& pattern) {
    if (pattern.empty()) {
        return text.empty() ? 0 : 1;
    }
    std::size_t at = text.find(pattern);
    return at == ByteString::npos ? 0 : static_cast<int>(at) + 1;
}

int InstrWild(int start, const ByteString& text, const ByteString& pattern) {
    if (start < 1 || text.empty() || Count(start) > text.size()) {
        return 0;
    }
    if (pattern.empty()) {
        return start;
    }
    for (std::size_t at = Count(start) - 1; at + pattern.size() <= text.size(); ++at) {
        if (MatchesAt(text, at, pattern)) {
            return static_cast<int>(at) + 1;
        }
    }
    return 0;
}

int InstrRev(const ByteString& text, const ByteString& pattern) {
    if (pattern.empty() || pattern.size() > text.size()) {
        return 0;
    }
    for (std::size_t at = text.size() - pattern.size() + 1; at-- > 0;) {
        if (MatchesAt(text, at, pattern)) {
            return static_cast<int>(at) + 1;
        }
    }
    return 0;
}

int CollapseRuns(ByteString& s, const ByteString& c) {
    if (s.size() < 2 || c.empty()) {
        return static_cast<int>(s.size());
    }
    // Compare with the byte before as it was, so keep it aside before the write overtakes it.
    char before = s[0];
    std::size_t kept = 1;
    for (std::size_t i = 1; i < s.size(); ++i) {
        char current = s[i];
        if (!(current == c[0] && current == before)) {
            s[kept++] = current;
        }
        before = current;
    }
    return static_cast<int>(kept);
}

} // namespace korvane
