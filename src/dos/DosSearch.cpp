// Directory searches in DOS search records. A record's state names its search by numbers only:
// the attribute mask, the run's generation, the listing, the next entry and the pattern in 8.3
// places, so a record outlives nothing it points to. A search opens each file it finds (the open
// the next open of it takes over), and asks for its next matches to be opened and read ahead.
#include "dos/Dos.h"
#include "dos/DosClock.h"
#include "dos/DosOpened.h"
#include "dos/DosSystem.h"
#include "dos/DosView.h"

#include <cstring>

namespace korvane {

namespace {

// A search as its record's state holds it: the mask at byte 0, the generation at 1 (2 bytes), the
// listing at 3 (3 bytes), the next entry at 6 (4 bytes) and the pattern at 10 (11 bytes).
struct SearchAt {
    std::uint8_t mask = 0;
    std::uint32_t generation = 0;
    std::uint32_t listing = 0;
    std::uint32_t next = 0;
    DosPlaces pattern{};
};

struct SearchState {
    DosSearchRecord defaultRecord{};
    DosSearchRecord* current = &defaultRecord;
    std::uint16_t generation = 1; // records of an earlier run (0 included) continue nothing
    SearchAt ahead;               // the search read ahead, its next entry the next to ask for
};

SearchState Search;

// Numbers in the state, low byte first.
void PutNumber(std::uint8_t* at, std::uint32_t value, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i) {
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

std::uint32_t GetNumber(const std::uint8_t* at, std::size_t bytes) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < bytes; ++i) {
        value |= static_cast<std::uint32_t>(at[i]) << (8 * i);
    }
    return value;
}

SearchAt ReadState(const DosSearchRecord& record) {
    SearchAt at{record.state[0], GetNumber(record.state + 1, 2), GetNumber(record.state + 3, 3),
                GetNumber(record.state + 6, 4)};
    std::memcpy(at.pattern.data(), record.state + 10, at.pattern.size());
    return at;
}

void WriteState(DosSearchRecord& record, const SearchAt& at) {
    record.state[0] = at.mask;
    PutNumber(record.state + 1, at.generation, 2);
    PutNumber(record.state + 3, at.listing, 3);
    PutNumber(record.state + 6, at.next, 4);
    std::memcpy(record.state + 10, at.pattern.data(), at.pattern.size());
}
static_assert(10 + 11 == sizeof(DosSearchRecord{}.state));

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
    std::memcpy(record.name, entry.dosName.data(), std::min<std::size_t>(entry.dosName.size(), 12));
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

// Looks at an entry, by opening it where asked to: what it is now, with its size and stamp, the
// open held for the walk that follows. A file that isn't opened, or can't be (a link among them:
// the open follows none), is looked at by its name, once.
bool LookAt(const EntryPlace& place, DosListing& listing, bool opens) {
    DosEntry& entry = listing.entries[place.entry];
    HostFileInfo info;
    if (!opens || OpenFound(place, listing, entry, info) != 0) {
        return ReadEntryDetails(listing, entry);
    }
    return TakeEntryDetails(entry, info);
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

// Continues a search from its next entry; 0 or 18. A search that meets an entry the read-ahead
// did not expect reads ahead from there.
std::int16_t Continue(DosSearchRecord& record, SearchAt at, DosListing& listing) {
    while (at.next < listing.entries.size()) {
        const EntryPlace place{at.listing, at.next++};
        DosEntry& entry = listing.entries[place.entry];
        if (!Matches(at, entry)) {
            continue;
        }
        if (!NextAheadIs(place) && OpensWhenFound(entry)) {
            DropAhead();
            Search.ahead = SearchAt{at.mask, at.generation, at.listing, place.entry, at.pattern};
            TopUp(listing);
        }
        const bool ahead = NextAheadIs(place);
        const bool found = LookAt(place, listing, OpensWhenFound(entry));
        if (ahead) {
            TopUp(listing);
        }
        if (found) {
            WriteState(record, at);
            Report(record, entry);
            KeptWalk().foundListing = place.listing;
            KeptWalk().found = place.entry;
            return 0;
        }
    }
    WriteState(record, at);
    return DosNoMoreFiles;
}

} // namespace

void ResetDosSearch() {
    const std::uint16_t generation = Search.generation + 1;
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

std::int16_t DosFindFirst(const ByteString& pattern, std::uint8_t attributes) {
    DosSearchRecord& record = *Search.current;
    std::memset(record.state, 0, sizeof record.state); // a failed start continues nothing
    if (TakeDeviceError()) {
        return DosDriveNotReady;
    }
    ResolvedPath resolved;
    if (std::int16_t error = ResolveDosPath(pattern, true, resolved); error != 0) {
        return error;
    }
    const DosLocation& location = resolved.location;
    DosListing& listing = *ListingByNumber(location.listing);
    SearchAt at{attributes, Search.generation, location.listing, 0, ToDosPlaces(location.last)};
    if (!resolved.wildcards) {
        // A last component without wildcards names one entry, found as a path names it; the
        // record continues nothing.
        at = {attributes, Search.generation, location.listing,
              static_cast<std::uint32_t>(listing.entries.size())};
        WriteState(record, at);
        const EntryPlace place{location.listing, static_cast<std::uint32_t>(resolved.index)};
        if (resolved.index < 0 || !Admitted(listing.entries[place.entry], attributes) ||
            !LookAt(place, listing, NeedsLook(listing.entries[place.entry]))) {
            return DosFileNotFound;
        }
        Report(record, listing.entries[place.entry]);
        return 0;
    }
    // A new search reads ahead from its first entry.
    DropAhead();
    Search.ahead = at;
    TopUp(listing);
    const std::int16_t status = Continue(record, at, listing);
    return status == DosNoMoreFiles ? DosFileNotFound : status;
}

std::int16_t DosFindNext() {
    if (TakeDeviceError()) {
        return DosDriveNotReady;
    }
    DosSearchRecord& record = *Search.current;
    const SearchAt at = ReadState(record);
    DosListing* listing = ListingByNumber(at.listing);
    if (at.generation != Search.generation || listing == nullptr) {
        return DosNoMoreFiles;
    }
    return Continue(record, at, *listing);
}

} // namespace korvane
