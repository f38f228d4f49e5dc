#include "platform/DosNames.h"

#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace korvane {

namespace {

bool IsDosNameChar(char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    return c != '\0' && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

// Up to limit characters of text that may stand in a DOS name, upper-cased.
std::string DosChars(const std::string& text, std::size_t limit) {
    std::string kept;
    for (char c : DosUpper(text)) {
        if (kept.size() == limit) {
            break;
        }
        if (IsDosNameChar(c)) {
            kept += c;
        }
    }
    return kept;
}

struct AliasStem {
    std::string base; // at most six characters
    std::string extension;
};

AliasStem StemOf(const std::string& hostName) {
    std::size_t dot = hostName.rfind('.');
    if (dot == std::string::npos) {
        return {DosChars(hostName, 6), ""};
    }
    return {DosChars(hostName.substr(0, dot), 6), DosChars(hostName.substr(dot + 1), 3)};
}

std::string AliasName(const AliasStem& stem, unsigned number) {
    std::string tail = std::string("~").append(std::to_string(number));
    std::string base = stem.base.substr(0, 8 - std::min<std::size_t>(tail.size(), 8));
    std::string name = base + tail;
    return stem.extension.empty() ? name : name + "." + stem.extension;
}

} // namespace

std::string DosUpper(const std::string& text) {
    std::string upper = text;
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return upper;
}

bool IsValidDosName(const std::string& text) {
    std::string upper = DosUpper(text);
    std::size_t dot = upper.find('.');
    std::string base = upper.substr(0, dot);
    std::string extension = dot == std::string::npos ? "" : upper.substr(dot + 1);
    if (base.empty() || base.size() > 8 || extension.size() > 3) {
        return false;
    }
    if (dot != std::string::npos && extension.empty()) {
        return false;
    }
    for (char c : base + extension) {
        if (!IsDosNameChar(c)) {
            return false;
        }
    }
    return true;
}

std::vector<std::string> AssignDosNames(const std::vector<std::string>& hostNames) {
    std::vector<std::string> names(hostNames.size());
    std::unordered_set<std::string> taken;
    // Valid names are claimed first, so an alias never takes a name an entry has of its own.
    for (std::size_t i = 0; i < hostNames.size(); ++i) {
        if (IsValidDosName(hostNames[i]) && taken.insert(DosUpper(hostNames[i])).second) {
            names[i] = DosUpper(hostNames[i]);
        }
    }
    // Each stem remembers the number it reached, so numbering never starts over.
    std::unordered_map<std::string, unsigned> nextNumber;
    for (std::size_t i = 0; i < hostNames.size(); ++i) {
        if (!names[i].empty()) {
            continue;
        }
        AliasStem stem = StemOf(hostNames[i]);
        unsigned& number = nextNumber[stem.base + "." + stem.extension];
        do {
            names[i] = AliasName(stem, ++number);
        } while (!taken.insert(names[i]).second);
    }
    return names;
}

DosPlaces ToDosPlaces(const std::string& name) {
    DosPlaces places;
    places.fill(' ');
    std::string upper = DosUpper(name);
    std::size_t dot = upper.find('.');
    auto fill = [&](const std::string& field, std::size_t first, std::size_t width) {
        for (std::size_t i = 0; i < field.size() && i < width; ++i) {
            if (field[i] == '*') {
                std::fill(places.begin() + static_cast<long>(first + i),
                          places.begin() + static_cast<long>(first + width), '?');
                return;
            }
            places[first + i] = field[i];
        }
    };
    fill(upper.substr(0, dot), 0, 8);
    if (dot != std::string::npos) {
        fill(upper.substr(dot + 1), 8, 3);
    }
    return places;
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
