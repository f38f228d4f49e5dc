// DOS names of host entries: valid 8.3 names, stable short aliases for the others, and matching
// of names against wildcard patterns in their 8.3 places.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace korvane {

// A name in its 8.3 places: eight name places, then three extension places, blank-padded.
using DosPlaces = std::array<char, 11>;

// Upper-cases a-z only; every other byte stays as it is.
std::string DosUpper(const std::string& text);

// True when text, upper-cased, is a valid 8.3 DOS name.
bool IsValidDosName(const std::string& text);

// DOS names for the entries of one directory, given their host names in byte order. Valid 8.3
// names are kept (the first of equal ones wins); every other entry gets an alias.
std::vector<std::string> AssignDosNames(const std::vector<std::string>& hostNames);

// A DOS name or a pattern in 8.3 places; in a pattern "*" fills the rest of its field with "?".
DosPlaces ToDosPlaces(const std::string& name);
bool HasWildcard(const std::string& text);
bool MatchesDosPlaces(const DosPlaces& pattern, const DosPlaces& name);

} // namespace korvane
