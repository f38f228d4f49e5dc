#include "platform/DosNames.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <utility>

namespace korvane {

namespace {

constexpr unsigned long LastOneDigitNumber = 9;
constexpr std::size_t LongestBase = 8;

char UpperOf(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The characters that may stand in a DOS name: letters, digits and these marks.
constexpr std::array<bool, 256> DosNameChars = [] {
    std::array<bool, 256> chars{};
    for (int c = 'A'; c <= 'Z'; ++c) {
        chars[static_cast<std::size_t>(c)] = true;
    }
    for (int c = '0'; c <= '9'; ++c) {
        chars[static_cast<std::size_t>(c)] = true;
    }
    for (const char* mark = "!#$%&'()-@^_`{}~"; *mark != '\0'; ++mark) {
        chars[static_cast<unsigned char>(*mark)] = true;
    }
    return chars;
}();

bool IsDosNameChar(char c) {
    return DosNameChars[static_cast<unsigned char>(c)];
}

// Each byte upper-cased, a to z only; and whether it may stand in a DOS name once upper-cased.
constexpr std::array<char, 256> UpperChars = [] {
    std::array<char, 256> chars{};
    for (std::size_t c = 0; c < chars.size(); ++c) {
        chars[c] = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    return chars;
}();

constexpr std::array<bool, 256> DosNameCharsAnyCase = [] {
    std::array<bool, 256> chars{};
    for (std::size_t c = 0; c < chars.size(); ++c) {
        chars[c] = DosNameChars[static_cast<unsigned char>(UpperChars[c])];
    }
    return chars;
}();

// Up to limit characters of text[first, last) that may stand in a DOS name, upper-cased.
std::string DosChars(const std::string& text, std::size_t first, std::size_t last,
                     std::size_t limit) {
    std::string kept;
    for (std::size_t i = first; i < last && kept.size() < limit; ++i) {
        const char c = UpperOf(text[i]);
        if (IsDosNameChar(c)) {
            kept += c;
        }
    }
    return kept;
}

// Whether the characters of text[first, last) that may stand in a DOS name, upper-cased and cut
// to limit, read field.
bool FieldReads(std::string_view text, std::size_t first, std::size_t last, std::size_t limit,
                const std::string& field) {
    std::size_t kept = 0;
    for (std::size_t i = first; i < last && kept < limit; ++i) {
        const char c = UpperOf(text[i]);
        if (!IsDosNameChar(c)) {
            continue;
        }
        if (kept == field.size() || field[kept] != c) {
            return false;
        }
        ++kept;
    }
    return kept == field.size();
}

// The alias of a stem with a number; the empty text when the number leaves no room.
std::string AliasName(const DosStem& stem, unsigned long number) {
    std::string tail = "~";
    tail += std::to_string(number);
    if (tail.size() > LongestBase) {
        return std::string();
    }
    std::string name = stem.base.substr(0, LongestBase - tail.size()) + tail;
    return stem.extension.empty() ? name : name + "." + stem.extension;
}

// Of host names equal but for case, which claims their DOS name first.
bool ClaimsBefore(const std::string& a, const std::string& b) {
    auto rank = [](const std::string& name) {
        return name == DosUpper(name) ? 0 : name == DosLower(name) ? 1 : 2;
    };
    return std::make_tuple(rank(a), std::cref(a)) < std::make_tuple(rank(b), std::cref(b));
}

// The state of one naming: the names given so far, the names taken, and the arrivals looked at.
struct Naming {
    const std::vector<DosNameRequest>& entries;
    const DosArrivalLook& look;
    std::vector<std::string> names;
    std::unordered_map<std::string, std::size_t> taken; // each name and the entry it is given to
    std::vector<std::optional<DosArrival>> arrivals;

    Naming(const std::vector<DosNameRequest>& entries_, const DosArrivalLook& look_)
        : entries(entries_), look(look_), names(entries_.size()), arrivals(entries_.size()) {
        taken.reserve(entries_.size());
    }

    const DosArrival& ArrivalOf(std::size_t i) {
        if (!arrivals[i]) {
            arrivals[i] = look(i);
        }
        return *arrivals[i];
    }

    bool CameBefore(std::size_t a, std::size_t b) {
        auto key = [](const DosArrival& arrival) {
            // Born entries first, by birth time; the others by serial.
            return arrival.born
                       ? std::make_tuple(0, arrival.seconds, arrival.nanoseconds, std::uint64_t{0})
                       : std::make_tuple(1, std::int64_t{0}, std::int64_t{0}, arrival.serial);
        };
        const auto ka = key(ArrivalOf(a));
        const auto kb = key(ArrivalOf(b));
        return ka != kb ? ka < kb : entries[a].hostName < entries[b].hostName;
    }

    void SortByArrival(std::vector<std::size_t>& order) {
        std::sort(order.begin(), order.end(),
                  [this](std::size_t a, std::size_t b) { return CameBefore(a, b); });
    }
};

void TakeHostNames(Naming& naming) {
    for (std::size_t i = 0; i < naming.entries.size(); ++i) {
        const std::string& claimed = naming.entries[i].claimed;
        if (!claimed.empty() && naming.taken.try_emplace(claimed, i).second) {
            naming.names[i] = claimed;
        }
    }
}

// Each valid name goes to the first of its spellings; one the host keeps for another entry
// stays that entry's.
void TakeValidNames(Naming& naming) {
    for (std::size_t i = 0; i < naming.entries.size(); ++i) {
        const std::string& host = naming.entries[i].hostName;
        if (!naming.names[i].empty() || !IsValidDosName(host)) {
            continue;
        }
        auto [at, fresh] = naming.taken.try_emplace(DosUpper(host), i);
        const std::size_t holder = at->second;
        if (fresh || (naming.entries[holder].claimed.empty() &&
                      ClaimsBefore(host, naming.entries[holder].hostName))) {
            naming.names[holder].clear();
            naming.names[i] = at->first;
            at->second = i;
        }
    }
}

// Numbers 1 to 9 keep the whole stem, so no other stem can make the same alias: each stem is
// numbered on its own. Gives the entries that need a number past 9.
std::vector<std::size_t> NumberEachStem(Naming& naming, std::vector<DosStem>& stems) {
    std::unordered_map<std::string, std::vector<std::size_t>> byStem;
    for (std::size_t i = 0; i < naming.entries.size(); ++i) {
        if (naming.names[i].empty()) {
            stems[i] = AliasStemOf(naming.entries[i].hostName);
            byStem[stems[i].base + "." + stems[i].extension].push_back(i);
        }
    }
    std::vector<std::size_t> later;
    for (auto& [key, members] : byStem) {
        if (members.size() > 1) {
            naming.SortByArrival(members);
        }
        unsigned long number = 0;
        std::size_t next = 0;
        while (next < members.size() && number < LastOneDigitNumber) {
            std::string name = AliasName(stems[members[next]], ++number);
            if (naming.taken.count(name) == 0) {
                naming.names[members[next++]] = std::move(name);
            }
        }
        later.insert(later.end(), members.begin() + static_cast<long>(next), members.end());
    }
    return later;
}

unsigned long PowerOfTen(std::size_t exponent) {
    unsigned long power = 1;
    while (exponent-- > 0) {
        power *= 10;
    }
    return power;
}

// Past 9 a stem gives up characters for the digits, and every stem that then reads the same
// shares one count, dealt out by arrival: each alias is made once, so numbering stays linear.
void NumberSharedStems(Naming& naming, const std::vector<DosStem>& stems,
                       std::vector<std::size_t> later) {
    naming.SortByArrival(later);
    std::unordered_map<std::string, unsigned long> nextInSpace;
    std::unordered_map<std::string, std::size_t> digitsOfStem;
    for (std::size_t i : later) {
        const DosStem& stem = stems[i];
        std::size_t& digits =
            digitsOfStem.try_emplace(stem.base + "." + stem.extension, 2).first->second;
        for (; 1 + digits <= LongestBase; ++digits) {
            const unsigned long first = PowerOfTen(digits - 1);
            const std::string space = stem.base.substr(0, LongestBase - 1 - digits) + "~" +
                                      std::to_string(digits) + "." + stem.extension;
            unsigned long& next = nextInSpace.try_emplace(space, first).first->second;
            while (next < first * 10 && naming.taken.count(AliasName(stem, next)) != 0) {
                ++next;
            }
            if (next < first * 10) {
                naming.names[i] = AliasName(stem, next++);
                break;
            }
        }
    }
}

} // namespace

std::string DosUpper(const std::string& text) {
    std::string upper(text.size(), '\0');
    const char* from = text.data();
    char* to = upper.data();
    for (std::size_t i = 0; i < text.size(); ++i) {
        to[i] = UpperChars[static_cast<unsigned char>(from[i])];
    }
    return upper;
}

std::string DosLower(const std::string& text) {
    std::string lower = text;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

// One pass: the characters around at most one ".", each one that may stand in a DOS name once
// upper-cased, at most eight before it and one to three after it.
bool IsValidDosName(const std::string& text) {
    const char* chars = text.data();
    const std::size_t size = text.size();
    std::size_t dot = std::string::npos;
    for (std::size_t i = 0; i < size; ++i) {
        const char c = chars[i];
        if (c == '.' && dot == std::string::npos) {
            dot = i;
        } else if (!DosNameCharsAnyCase[static_cast<unsigned char>(c)]) {
            return false;
        }
    }
    const std::size_t baseLength = dot == std::string::npos ? size : dot;
    const std::size_t extensionLength = dot == std::string::npos ? 0 : size - dot - 1;
    return baseLength > 0 && baseLength <= 8 && extensionLength <= 3 &&
           (dot == std::string::npos || extensionLength > 0);
}

namespace {

// A valid name's upper-case places as two numbers, compared as the names are.
std::pair<std::uint64_t, std::uint32_t> PlacesKey(const DosPlaces& places) {
    std::uint64_t base = 0;
    std::uint32_t extension = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        base = base << 8 | static_cast<unsigned char>(places[i]);
    }
    for (std::size_t i = 8; i < places.size(); ++i) {
        extension = extension << 8 | static_cast<unsigned char>(places[i]);
    }
    return {base, extension};
}

// For each byte: whether it may stand in a DOS name once upper-cased, and whether it is a
// lower-case letter.
constexpr unsigned KindValid = 1;
constexpr unsigned KindLower = 2;
constexpr std::array<std::uint8_t, 256> NameCharKinds = [] {
    std::array<std::uint8_t, 256> kinds{};
    for (std::size_t c = 0; c < kinds.size(); ++c) {
        kinds[c] = static_cast<std::uint8_t>((DosNameCharsAnyCase[c] ? KindValid : 0) |
                                             (c >= 'a' && c <= 'z' ? KindLower : 0));
    }
    return kinds;
}();

// A valid 8.3 name upper-cased into upper, both in one pass, as a listing asks it of every name;
// false when the name is no valid DOS name (as IsValidDosName tells). lower is set when the name
// held a lower-case letter.
bool UpperIfValid(const std::string& name, std::string& upper, bool& lower) {
    const std::size_t size = name.size();
    if (size == 0 || size > 12) {
        return false; // eight, a dot and three at most
    }
    upper.resize(size);
    const char* from = name.data();
    char* to = upper.data();
    const void* found = std::memchr(from, '.', size);
    const std::size_t dot =
        found == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(found) - from);
    // Each character's kinds, all of them and any of them, taken around the dot.
    unsigned every = KindValid, any = 0;
    const auto take = [&](std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i) {
            const auto c = static_cast<unsigned char>(from[i]);
            every &= NameCharKinds[c];
            any |= NameCharKinds[c];
            to[i] = UpperChars[c];
        }
    };
    take(0, dot);
    if (dot < size) {
        to[dot] = '.';
        take(dot + 1, size);
    }
    const bool valid = (every & KindValid) != 0;
    lower = lower || (any & KindLower) != 0;
    const std::size_t extensionLength = dot == size ? 0 : size - dot - 1;
    return valid && dot > 0 && dot <= 8 && extensionLength <= 3 &&
           (dot == size || extensionLength > 0);
}

// The common directory, named at once: the host claims no name, every host name is a valid 8.3
// name, and no two are equal but for case, so each one's DOS name is itself, upper-cased. False
// when the directory is not of that kind.
bool NamedAsThemselves(const std::vector<DosNameRequest>& entries,
                       std::vector<std::string>& names) {
    bool anyLower = false;
    names.clear();
    names.reserve(entries.size());
    for (const DosNameRequest& entry : entries) {
        if (!entry.claimed.empty() ||
            !UpperIfValid(entry.hostName, names.emplace_back(), anyLower)) {
            return false;
        }
    }
    // Host names are distinct: only lower-case letters can make two of them one DOS name.
    if (anyLower) {
        std::vector<std::pair<std::uint64_t, std::uint32_t>> keys;
        keys.reserve(entries.size());
        for (const std::string& name : names) {
            keys.push_back(PlacesKey(ToDosPlaces(name)));
        }
        std::sort(keys.begin(), keys.end());
        if (std::adjacent_find(keys.begin(), keys.end()) != keys.end()) {
            return false;
        }
    }
    return true;
}

} // namespace

std::vector<std::string> AssignDosNames(const std::vector<DosNameRequest>& entries,
                                        const DosArrivalLook& lookArrival) {
    std::vector<std::string> names;
    if (NamedAsThemselves(entries, names)) {
        return names;
    }
    Naming naming(entries, lookArrival);
    TakeHostNames(naming);
    TakeValidNames(naming);
    std::vector<DosStem> stems(entries.size());
    NumberSharedStems(naming, stems, NumberEachStem(naming, stems));
    return std::move(naming.names);
}

std::vector<std::string> AssignDosNames(const std::vector<std::string>& hostNames) {
    std::vector<DosNameRequest> entries;
    entries.reserve(hostNames.size());
    for (const std::string& name : hostNames) {
        entries.push_back({name, ""});
    }
    return AssignDosNames(entries, [](std::size_t) { return DosArrival{}; });
}

DosStem AliasStemOf(const std::string& hostName) {
    const std::size_t dot = hostName.rfind('.');
    if (dot == std::string::npos) {
        return {DosChars(hostName, 0, hostName.size(), 6), ""};
    }
    return {DosChars(hostName, 0, dot, 6), DosChars(hostName, dot + 1, hostName.size(), 3)};
}

bool BearsOnStem(std::string_view hostName, const DosStem& stem) {
    // Looked at for every name of a directory: nothing is copied on the way.
    const std::size_t dot = hostName.rfind('.');
    const std::size_t baseEnd = dot == std::string_view::npos ? hostName.size() : dot;
    const std::size_t extensionStart = dot == std::string_view::npos ? hostName.size() : dot + 1;
    if (FieldReads(hostName, 0, baseEnd, 6, stem.base) &&
        FieldReads(hostName, extensionStart, hostName.size(), 3, stem.extension)) {
        return true;
    }
    // A valid name of the stem's alias shape: its base, "~", one digit from 1, its extension.
    const std::string& base = stem.base;
    const std::size_t length = base.size() + 2;
    const std::size_t whole = stem.extension.empty() ? length : length + 1 + stem.extension.size();
    if (hostName.size() != whole) {
        return false;
    }
    for (std::size_t i = 0; i < base.size(); ++i) {
        if (UpperOf(hostName[i]) != base[i]) {
            return false;
        }
    }
    const char digit = hostName[length - 1];
    if (hostName[base.size()] != '~' || digit < '1' || digit > '9') {
        return false;
    }
    for (std::size_t i = 0; i < stem.extension.size(); ++i) {
        if (UpperOf(hostName[length + 1 + i]) != stem.extension[i]) {
            return false;
        }
    }
    return (stem.extension.empty() || hostName[length] == '.') &&
           IsValidDosName(std::string(hostName));
}

bool NamedWithinItsStem(const std::string& hostName, const std::string& dosName) {
    if (IsValidDosName(hostName) && dosName == DosUpper(hostName)) {
        return true;
    }
    const DosStem stem = AliasStemOf(hostName);
    for (unsigned long number = 1; number <= LastOneDigitNumber; ++number) {
        if (dosName == AliasName(stem, number)) {
            return true;
        }
    }
    return false;
}

namespace {

// The characters of name[first, last) into width places from at, upper-cased; a "*" fills the
// rest of them with "?".
void FillPlaces(DosPlaces& places, const std::string& name, std::size_t first, std::size_t last,
                std::size_t at, std::size_t width) {
    const std::size_t count = std::min(width, last - first);
    const char* from = name.data() + first;
    char* to = places.data() + at;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = UpperChars[static_cast<unsigned char>(from[i])];
        if (c == '*') {
            std::fill(to + i, to + width, '?');
            return;
        }
        to[i] = c;
    }
}

} // namespace

DosPlaces ToDosPlaces(const std::string& name) {
    DosPlaces places;
    places.fill(' ');
    const std::size_t dot = name.find('.');
    FillPlaces(places, name, 0, dot == std::string::npos ? name.size() : dot, 0, 8);
    if (dot != std::string::npos) {
        FillPlaces(places, name, dot + 1, name.size(), 8, 3);
    }
    return places;
}

DosPlaces PlacesOfDosName(const std::string& dosName) {
    DosPlaces places;
    places.fill(' ');
    const char* chars = dosName.data();
    const std::size_t size = dosName.size();
    const void* found = std::memchr(chars, '.', size);
    const std::size_t dot =
        found == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(found) - chars);
    std::memcpy(places.data(), chars, std::min<std::size_t>(dot, 8));
    if (found != nullptr) {
        std::memcpy(places.data() + 8, chars + dot + 1, std::min<std::size_t>(size - dot - 1, 3));
    }
    return places;
}

bool HasWildcard(const std::string& text) {
    return text.find_first_of("?*") != std::string::npos;
}

namespace {

// The bytes of word that differ from those of other, except where pattern holds "?": eight
// places at a time, each byte's top bit telling whether it is "?" without any carry between them.
std::uint64_t Unmatched(std::uint64_t pattern, std::uint64_t name) {
    constexpr std::uint64_t Low7 = 0x7F7F7F7F7F7F7F7Full;
    const std::uint64_t query = pattern ^ 0x3F3F3F3F3F3F3F3Full; // "?" bytes become 0
    const std::uint64_t zero = ~(((query & Low7) + Low7) | query | Low7);
    const std::uint64_t wild = (zero >> 7) * 0xFF;
    return (pattern ^ name) & ~wild;
}

} // namespace

// A search compares its pattern with every entry of a listing: eight places at a time.
bool MatchesDosPlaces(const DosPlaces& pattern, const DosPlaces& name) {
    std::uint64_t patternBase = 0, nameBase = 0;
    std::memcpy(&patternBase, pattern.data(), sizeof patternBase);
    std::memcpy(&nameBase, name.data(), sizeof nameBase);
    std::uint64_t patternRest = 0, nameRest = 0;
    std::memcpy(&patternRest, pattern.data() + 8, pattern.size() - 8);
    std::memcpy(&nameRest, name.data() + 8, name.size() - 8);
    return (Unmatched(patternBase, nameBase) | Unmatched(patternRest, nameRest)) == 0;
}

} // namespace korvane
