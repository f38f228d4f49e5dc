// DOS names of host entries: valid 8.3 names, short aliases for the others that stay put as a
// directory grows, and matching of names against wildcard patterns in their 8.3 places.
#pragma once

#include "host/HostFiles.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// A name in its 8.3 places: eight name places, then three extension places, blank-padded.
using DosPlaces = std::array<char, 11>;

// True when text, upper-cased, is a valid 8.3 DOS name.
bool IsValidDosName(std::string_view text);

// Of host names equal but for case, whether a claims their DOS name before b: the all-upper one,
// then the all-lower one, then the others in byte order.
bool ClaimsBefore(std::string_view a, std::string_view b);

// When an entry came into its directory, as the host tells it. Born entries come before the
// others; ties go by host name.
using DosArrival = HostArrival;

// An entry of a directory to be named: its host name, and the DOS name the host keeps for it
// itself (a volume's own short name), or the empty text. Both are the caller's, held while the
// entries are named: a directory of 100,000 entries is named without copying its names.
struct DosNameRequest {
    std::string_view hostName;
    std::string_view claimed;
};

// Gives entry i where the caller keeps it: a whole listing is named without a copy of its entries.
using DosRequestLook = std::function<DosNameRequest(std::size_t)>;
// Gives the arrival of entry i; asked only for the entries whose alias numbers depend on it.
using DosArrivalLook = std::function<DosArrival(std::size_t)>;

// DOS names for the entries of one directory, in any order of the entries:
// - a name the host keeps for an entry is that entry's;
// - a valid 8.3 host name is its own DOS name, upper-cased; of host names equal but for case, the
//   all-upper one claims it first, then the all-lower one, then the others in byte order;
// - every other entry gets an alias: the stem (the name's first six characters before its last
//   ".", its first three after it, counting only those that may stand in a DOS name), "~" and a
//   number. Entries sharing a stem are numbered from 1 in the order they came into the directory,
//   so an entry that comes later never moves one that was there before. Past 9 the stem gives up
//   characters for the digits, and the stems that then read the same share one count, again by
//   arrival. Names taken already are passed over.
// Only entries that share their stem with another (or need a number past 9) are looked at. Each
// name comes in its 8.3 places; an entry that can't have any 8.3 name (ten million sharing a
// stem) gets blank places.
std::vector<DosPlaces> AssignDosNames(std::size_t count, const DosRequestLook& lookEntry,
                                      const DosArrivalLook& lookArrival);
std::vector<DosPlaces> AssignDosNames(const std::vector<DosNameRequest>& entries,
                                      const DosArrivalLook& lookArrival);
// The same for host names alone, as text (the empty text for none): entries sharing a stem are
// numbered in byte order.
std::vector<std::string> AssignDosNames(const std::vector<std::string>& hostNames);

// The stem of the alias a host name would get.
struct DosStem {
    std::string base;      // at most six characters
    std::string extension; // at most three
    bool operator==(const DosStem&) const = default;
};
DosStem AliasStemOf(std::string_view hostName);

// Whether another entry's host name bears on the DOS name of an entry with this stem, as far as
// that name is settled by its own stem: it shares the stem, or it is a valid name that equals one
// of the stem's aliases numbered 1 to 9.
bool BearsOnStem(std::string_view hostName, const DosStem& stem);
// Whether the DOS name given to a host name is settled by the entries that bear on its stem: it
// is the name itself, or an alias numbered 1 to 9 (a higher number may depend on other stems).
bool NamedWithinItsStem(const std::string& hostName, const std::string& dosName);

// A DOS name or a pattern in 8.3 places; in a pattern "*" fills the rest of its field with "?".
DosPlaces ToDosPlaces(const std::string& name);
// A DOS name read back from its places: "NAME.EXT", or "NAME" without an extension.
std::string DosNameOf(const DosPlaces& places);
bool HasWildcard(const std::string& text);
bool MatchesDosPlaces(const DosPlaces& pattern, const DosPlaces& name);

} // namespace korvane
