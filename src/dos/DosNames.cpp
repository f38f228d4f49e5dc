#include "dos/DosNames.h"

#include "support/Text.h"

#include <algorithm>
#include <cstring>
#include <tuple>
#include <unordered_map>
#include <utility>

namespace korvane {

namespace {

constexpr unsigned long LastOneDigitNumber = 9;
constexpr std::size_t LongestBase = 8;

// The characters that may stand in a DOS name: letters, digits and these marks.
bool IsDosNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c != '\0' && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr);
}

// Up to limit characters of text[first, last) that may stand in a DOS name, upper-cased.
std::string DosChars(std::string_view text, std::size_t first, std::size_t last,
                     std::size_t limit) {
    std::string kept;
    for (std::size_t i = first; i < last && kept.size() < limit; ++i) {
        const char c = UpperCaseOf(text[i]);
        if (IsDosNameChar(c)) {
            kept += c;
        }
    }
    return kept;
}

// The alias of a stem with a number; the empty text when the number leaves no room.
std::string AliasName(const DosStem& stem, unsigned long number) {
    std::string tail(1, '~');
    tail += std::to_string(number);
    if (tail.size() > LongestBase) {
        return std::string();
    }
    const std::string name = stem.base.substr(0, LongestBase - tail.size()) + tail;
    return stem.extension.empty() ? name : name + "." + stem.extension;
}

// The state of one naming: the names given so far, the names taken, and the arrivals looked at
// (kept only for the entries looked at: a directory of valid names needs none).
struct Naming {
    std::size_t count;
    const DosRequestLook& entry;
    const DosArrivalLook& look;
    std::vector<DosPlaces> names; // blank for an entry not named yet
    // The names an alias could meet (the host's own, valid names holding "~"), each with the
    // entry it is given to.
    std::unordered_map<std::string, std::size_t> taken;
    std::unordered_map<std::size_t, DosArrival> arrivals;

    bool Unnamed(std::size_t i) const { return names[i] == ToDosPlaces(""); }
    std::string_view HostName(std::size_t i) const { return entry(i).hostName; }

    const DosArrival& ArrivalOf(std::size_t i) {
        auto known = arrivals.find(i);
        return known != arrivals.end() ? known->second : arrivals.emplace(i, look(i)).first->second;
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
        return ka != kb ? ka < kb : HostName(a) < HostName(b);
    }

    void SortByArrival(std::vector<std::size_t>& order) {
        std::sort(order.begin(), order.end(),
                  [this](std::size_t a, std::size_t b) { return CameBefore(a, b); });
    }
};

void TakeHostNames(Naming& naming) {
    for (std::size_t i = 0; i < naming.count; ++i) {
        const std::string claimed(naming.entry(i).claimed);
        if (!claimed.empty() && naming.taken.try_emplace(claimed, i).second) {
            naming.names[i] = ToDosPlaces(claimed);
        }
    }
}

// Each valid name goes to the first of its spellings; one the host keeps for another entry
// stays that entry's. The spellings of a name are brought together, so
// only a name an alias could spell ("~") needs a place among the names taken: a directory of
// 100,000 valid names is named without a table of them.
void TakeValidNames(Naming& naming) {
    std::vector<std::uint32_t> valid;
    valid.reserve(naming.count); // no doubling beside the names of 100,000 entries
    std::vector<DosPlaces>& names = naming.names;
    for (std::size_t i = 0; i < naming.count; ++i) {
        const std::string_view hostName = naming.HostName(i);
        if (naming.Unnamed(i) && IsValidDosName(hostName)) {
            valid.push_back(static_cast<std::uint32_t>(i));
            names[i] = ToDosPlaces(std::string(hostName)); // upper-cased
        }
    }
    std::sort(valid.begin(), valid.end(),
              [&](std::uint32_t a, std::uint32_t b) { return names[a] < names[b]; });
    for (auto first = valid.begin(); first != valid.end();) {
        const DosPlaces places = names[*first];
        auto last =
            std::find_if(first, valid.end(), [&](std::uint32_t i) { return names[i] != places; });
        const std::string name = DosNameOf(places);
        const bool hostKeepsIt = naming.taken.contains(name); // for another entry
        const std::uint32_t holder =
            *std::min_element(first, last, [&](std::uint32_t a, std::uint32_t b) {
                return ClaimsBefore(naming.HostName(a), naming.HostName(b));
            });
        for (auto other = first; other != last; ++other) {
            if (*other != holder || hostKeepsIt) {
                names[*other] = ToDosPlaces("");
            }
        }
        if (!hostKeepsIt && name.find('~') != std::string::npos) {
            naming.taken.emplace(name, holder);
        }
        first = last;
    }
}

// The stems of the entries that need an alias, by entry.
using AliasStems = std::unordered_map<std::size_t, DosStem>;

// Numbers 1 to 9 keep the whole stem, so no other stem can make the same alias: each stem is
// numbered on its own. Gives the entries that need a number past 9.
std::vector<std::size_t> NumberEachStem(Naming& naming, AliasStems& stems) {
    std::unordered_map<std::string, std::vector<std::size_t>> byStem;
    for (std::size_t i = 0; i < naming.count; ++i) {
        if (naming.Unnamed(i)) {
            const DosStem& stem = stems[i] = AliasStemOf(naming.HostName(i));
            byStem[stem.base + "." + stem.extension].push_back(i);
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
            std::string name = AliasName(stems.at(members[next]), ++number);
            if (naming.taken.count(name) == 0) {
                naming.names[members[next++]] = ToDosPlaces(name);
            }
        }
        later.insert(later.end(), members.begin() + static_cast<long>(next), members.end());
    }
    return later;
}

// Past 9 a stem gives up characters for the digits, and every stem that then reads the same
// shares one count, dealt out by arrival: each alias is made once, so numbering stays linear.
void NumberSharedStems(Naming& naming, const AliasStems& stems, std::vector<std::size_t> later) {
    naming.SortByArrival(later);
    std::unordered_map<std::string, unsigned long> nextInSpace;
    // Each stem's first number of the length its aliases have come to: 10, 100, and so on.
    std::unordered_map<std::string, unsigned long> firstOfStem;
    for (std::size_t i : later) {
        const DosStem& stem = stems.at(i);
        unsigned long& first =
            firstOfStem.try_emplace(stem.base + "." + stem.extension, 10).first->second;
        for (; !AliasName(stem, first).empty(); first *= 10) {
            const std::size_t digits = std::to_string(first).size();
            const std::string space = stem.base.substr(0, LongestBase - 1 - digits) + "~" +
                                      std::to_string(digits) + "." + stem.extension;
            unsigned long& next = nextInSpace.try_emplace(space, first).first->second;
            while (next < first * 10 && naming.taken.count(AliasName(stem, next)) != 0) {
                ++next;
            }
            if (next < first * 10) {
                naming.names[i] = ToDosPlaces(AliasName(stem, next++));
                break;
            }
        }
    }
}

// The characters of name[first, last) into width places from at, upper-cased; a "*" fills the
// rest of them with "?".
void FillPlaces(DosPlaces& places, const std::string& name, std::size_t first, std::size_t last,
                std::size_t at, std::size_t width) {
    for (std::size_t i = 0; i < width && first + i < last; ++i) {
        const char c = UpperCaseOf(name[first + i]);
        if (c == '*') {
            std::fill(places.begin() + static_cast<long>(at + i),
                      places.begin() + static_cast<long>(at + width), '?');
            return;
        }
        places[at + i] = c;
    }
}

} // namespace

bool ClaimsBefore(std::string_view a, std::string_view b) {
    auto rank = [](std::string_view view) {
        const std::string name(view);
        return name == UpperCase(name) ? 0 : name == LowerCase(name) ? 1 : 2;
    };
    return rank(a) != rank(b) ? rank(a) < rank(b) : a < b;
}

// One to eight characters, then optionally "." and one to three, each one that may stand in a
// DOS name once upper-cased (a second "." may not).
bool IsValidDosName(std::string_view text) {
    const std::size_t dot = std::min(text.find('.'), text.size());
    const std::size_t extensionLength = dot == text.size() ? 0 : text.size() - dot - 1;
    if (dot == 0 || dot > 8 || extensionLength > 3 || (dot < text.size() && extensionLength == 0)) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i != dot && !IsDosNameChar(UpperCaseOf(text[i]))) {
            return false;
        }
    }
    return true;
}

std::vector<DosPlaces> AssignDosNames(std::size_t count, const DosRequestLook& lookEntry,
                                      const DosArrivalLook& lookArrival) {
    Naming naming{count, lookEntry, lookArrival, std::vector<DosPlaces>(count, ToDosPlaces("")),
                  {},    {}};
    TakeHostNames(naming);
    TakeValidNames(naming);
    AliasStems stems;
    NumberSharedStems(naming, stems, NumberEachStem(naming, stems));
    return std::move(naming.names);
}

std::vector<DosPlaces> AssignDosNames(const std::vector<DosNameRequest>& entries,
                                      const DosArrivalLook& lookArrival) {
    return AssignDosNames(
        entries.size(), [&entries](std::size_t i) { return entries[i]; }, lookArrival);
}

std::vector<std::string> AssignDosNames(const std::vector<std::string>& hostNames) {
    std::vector<DosNameRequest> entries;
    entries.reserve(hostNames.size());
    for (const std::string& name : hostNames) {
        entries.push_back({name, ""});
    }
    std::vector<std::string> names;
    for (const DosPlaces& places :
         AssignDosNames(entries, [](std::size_t) { return DosArrival{}; })) {
        names.push_back(DosNameOf(places));
    }
    return names;
}

DosStem AliasStemOf(std::string_view hostName) {
    const std::size_t dot = hostName.rfind('.');
    if (dot == std::string_view::npos) {
        return {DosChars(hostName, 0, hostName.size(), 6), ""};
    }
    return {DosChars(hostName, 0, dot, 6), DosChars(hostName, dot + 1, hostName.size(), 3)};
}

bool BearsOnStem(std::string_view hostName, const DosStem& stem) {
    if (AliasStemOf(hostName) == stem) {
        return true;
    }
    // A valid name that is one of the stem's aliases numbered 1 to 9: the alias numbered 1 but for
    // its digit.
    const std::size_t tilde = stem.base.size();
    const std::size_t length = tilde + 2 + (stem.extension.empty() ? 0 : 1 + stem.extension.size());
    if (hostName.size() != length || hostName[tilde] != '~') {
        return false;
    }
    std::string upper = UpperCase(std::string(hostName));
    char& digit = upper[tilde + 1];
    if (digit < '1' || digit > '9') {
        return false;
    }
    digit = '1';
    return upper == AliasName(stem, 1) && IsValidDosName(upper);
}

bool NamedWithinItsStem(const std::string& hostName, const std::string& dosName) {
    if (IsValidDosName(hostName) && dosName == UpperCase(hostName)) {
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

std::string DosNameOf(const DosPlaces& places) {
    auto field = [&](std::size_t at, std::size_t width) {
        const std::string text(places.data() + at, width);
        return text.substr(0, text.find_last_not_of(' ') + 1);
    };
    const std::string extension = field(8, 3);
    return extension.empty() ? field(0, 8) : field(0, 8) + "." + extension;
}

bool HasWildcard(const std::string& text) {
    return text.find_first_of("?*") != std::string::npos;
}

bool MatchesDosPlaces(const DosPlaces& pattern, const DosPlaces& name) {
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '?' && pattern[i] != name[i]) {
            return false;
        }
    }
    return true;
}

} // namespace korvane
