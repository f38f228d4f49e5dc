// Directory searches in DOS search records. A record's state names its search by numbers only,
// so a record outlives nothing it points to. A search opens each file it finds (the open the next
// open of it takes over), and asks for its next matches to be opened and read ahead.
#include "dos/Dos.h"
#include "dos/DosClock.h"
#include "dos/DosOpened.h"
#include "dos/DosSystem.h"
#include "dos/DosView.h"

#include <algorithm>
#include <cstring>

namespace korvane {

namespace {

constexpr std::size_t LongestPattern = 79;

// A search as its record's state holds it, byte for byte.
#pragma pack(push, 1)
struct SearchAt {
    std::uint8_t mask = 0;
    std::uint8_t generation = 0;
    std::uint32_t listing = 0;
    std::uint32_t next = 0;
    DosPlaces pattern{};
};
#pragma pack(pop)
static_assert(sizeof(SearchAt) == sizeof(DosSearchRecord{}.state));

struct SearchState {
    DosSearchRecord defaultRecord{};
    DosSearchRecord* current = &defaultRecord;
    std::uint8_t generation = 1; // records of an earlier run (0 included) continue nothing
    SearchAt ahead;              // the search read ahead, its next entry the next to ask for
    std::size_t namedNext = 0;   // the list read ahead: its next name to ask for
};

SearchState Search;

// Hidden, system and directory entries are found only when the mask asks for them.
bool Admitted(const DosEntry& entry, std::uint8_t mask) {
    std::uint8_t special = entry.isDirectory ? DosDirectory : 0;
    if (entry.hidden) {
        special |= DosHidden;
    }
    return (special & ~mask) == 0;
}

bool Matches(const SearchAt& at, const DosEntry& entry) {
    return MatchesDosPlaces(at.pattern, entry.places) && Admitted(entry, at.mask);
}

void Report(DosSearchRecord& record, const DosEntry& entry) {
    record.attribute = entry.attribute;
    std::uint16_t date = 0, time = 0; // the record is packed: no references into it
    HostTimeToStamp(entry.modified, date, time);
    record.date = date;
    record.time = time;
    record.size = entry.size;
    std::memset(record.name, 0, sizeof record.name);
    const std::string name = DosNameOf(entry.places);
    std::memcpy(record.name, name.data(), std::min<std::size_t>(name.size(), 12));
}

// An entry the listing gave as a regular file, not looked at yet.
bool NeedsLook(const DosEntry& entry) {
    return !entry.gone && !entry.detailsRead && !entry.isDirectory;
}

// A match a wildcard search opens when it comes to it, and so reads ahead: one not looked at yet,
// and one the listing had to look at itself (a link, or an entry of a kind the listing could not
// tell, as on many network and user-space file systems), since only the open gives the file the
// walk reads and the stamp goes on.
bool OpensWhenFound(const DosEntry& entry) {
    return NeedsLook(entry) || (!entry.gone && !entry.isDirectory && entry.readWhenListed);
}

// Keeps the next matches read ahead: once half of what was asked for is taken, the next half
// is asked for together.
void TopUp(const DosListing& listing) {
    SearchAt& ahead = Search.ahead;
    const bool due = AheadAsked() <= ReadAheadDepth / 2;
    for (; due && ahead.next < listing.entries.size() && AheadAsked() < ReadAheadDepth;
         ++ahead.next) {
        const DosEntry& entry = listing.entries[ahead.next];
        if (Matches(ahead, entry) && OpensWhenFound(entry) &&
            !AskAhead({ahead.listing, ahead.next}, listing, entry)) {
            return; // the host holds no more for now
        }
    }
}

// Continues a search from its next entry; 0 or 18. A match is looked at by opening it where it
// opens when found: what it is now, with its size and stamp, the open held for the walk that
// follows. One that isn't opened, or can't be (a link among them: the open follows none), is
// looked at by its name, once. A search that meets an entry the read-ahead did not expect reads
// ahead from there.
std::int16_t Continue(DosSearchRecord& record, SearchAt at, DosListing& listing) {
    while (at.next < listing.entries.size()) {
        const EntryPlace place{at.listing, at.next++};
        DosEntry& entry = listing.entries[place.entry];
        if (!Matches(at, entry)) {
            continue;
        }
        const bool opens = OpensWhenFound(entry);
        if (!NextAheadIs(place) && opens) {
            DropAhead();
            Search.ahead = at;
            Search.ahead.next = place.entry;
            TopUp(listing);
        }
        const bool ahead = NextAheadIs(place);
        HostFileInfo info;
        const bool found = opens && OpenFound(place, listing, entry, info) == 0
                               ? TakeEntryDetails(entry, info)
                               : ReadEntryDetails(listing, entry);
        if (ahead) {
            TopUp(listing);
        }
        if (found) {
            std::memcpy(record.state, &at, sizeof at);
            Report(record, entry);
            KeptWalk().foundListing = place.listing;
            KeptWalk().found = place.entry;
            return 0;
        }
    }
    std::memcpy(record.state, &at, sizeof at);
    return DosNoMoreFiles;
}

} // namespace

void ResetDosSearch() {
    const std::uint8_t generation = Search.generation + 1;
    Search = SearchState{};
    Search.current = &Search.defaultRecord;
    Search.generation = generation == 0 ? 1 : generation;
}

DosSearchRecord* DosCurrentSearchRecord() {
    return Search.current;
}

void DosSetCurrentSearchRecord(DosSearchRecord* record) {
    Search.current = record != nullptr ? record : &Search.defaultRecord;
}

std::int16_t DosFindFirst(const ByteString& pattern, std::uint8_t attributes,
                          DosSearchRecord& record) {
    std::memset(record.state, 0, sizeof record.state); // a failed start continues nothing
    if (pattern.empty()) {
        return DosPathNotFound;
    }
    if (TakeDeviceError()) {
        return DosDriveNotReady;
    }
    ResolvedPath resolved;
    if (std::int16_t error = ResolveDosPath(pattern.substr(0, LongestPattern), true, resolved);
        error != 0) {
        return error;
    }
    const std::uint32_t listingNumber = resolved.location.listing;
    DosListing& listing = *ListingByNumber(listingNumber);
    if (!resolved.wildcards) {
        // A last component without wildcards names one entry, found as a path names it and
        // looked at as a match is; the record continues nothing.
        if (resolved.index < 0) {
            return DosFileNotFound;
        }
        const EntryPlace place{listingNumber, static_cast<std::uint32_t>(resolved.index)};
        DosEntry& entry = listing.entries[place.entry];
        HostFileInfo info;
        if (!Admitted(entry, attributes) || !((NeedsLook(entry) || NextAheadIs(place)) &&
                                                      OpenFound(place, listing, entry, info) == 0
                                                  ? TakeEntryDetails(entry, info)
                                                  : ReadEntryDetails(listing, entry))) {
            return DosFileNotFound;
        }
        Report(record, entry);
        return 0;
    }
    const SearchAt at{attributes, Search.generation, listingNumber, 0,
                      ToDosPlaces(resolved.location.last)};
    // A new search reads ahead from its first entry.
    DropAhead();
    Search.ahead = at;
    TopUp(listing);
    const std::int16_t status = Continue(record, at, listing);
    return status == DosNoMoreFiles ? DosFileNotFound : status;
}

void DosReadAhead(const std::vector<ByteString>& names, std::size_t next) {
    // The entry a name opens when found, if it is one a search would read ahead.
    const auto opensWhenFound = [](const ByteString& name, EntryPlace& place) {
        if (name.empty() || ResolveFile(name, place) != 0) {
            return false;
        }
        return OpensWhenFound(ListingByNumber(place.listing)->entries[place.entry]);
    };
    EntryPlace place;
    // What was asked for is not what comes next (nothing was yet, or a search came between): the
    // list reads ahead from here.
    if (next < names.size() && opensWhenFound(names[next], place) && !NextAheadIs(place)) {
        DropAhead();
        Search.namedNext = next;
    }
    Search.namedNext = std::max(Search.namedNext, next); // names passed are asked for no more
    const bool due = AheadAsked() <= ReadAheadDepth / 2;
    for (; due && Search.namedNext < names.size() && AheadAsked() < ReadAheadDepth;
         ++Search.namedNext) {
        if (opensWhenFound(names[Search.namedNext], place)) {
            const DosListing& listing = *ListingByNumber(place.listing);
            if (!AskAhead(place, listing, listing.entries[place.entry])) {
                return; // the host holds no more for now
            }
        }
    }
}

std::int16_t DosFindNext(DosSearchRecord& record) {
    if (TakeDeviceError()) {
        return DosDriveNotReady;
    }
    SearchAt at;
    std::memcpy(&at, record.state, sizeof at);
    DosListing* listing = ListingByNumber(at.listing);
    if (at.generation != Search.generation || listing == nullptr) {
        return DosNoMoreFiles;
    }
    return Continue(record, at, *listing);
}

} // namespace korvane
