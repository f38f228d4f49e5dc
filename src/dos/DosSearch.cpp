// Directory searches in DOS search records. A record's state names its search by numbers only:
// the attribute mask, the run's generation, the listing, the next entry and the pattern in 8.3
// places, so a record outlives nothing it points to.
#include "dos/Dos.h"
#include "dos/DosClock.h"
#include "dos/DosFileRoom.h"
#include "dos/DosHeldFiles.h"
#include "dos/DosReadAhead.h"
#include "dos/DosSystem.h"
#include "dos/DosView.h"

#include <cstring>
#include <utility>

namespace korvane {

namespace {

// Offsets into DosSearchRecord::state.
constexpr std::size_t MaskAt = 0;
constexpr std::size_t GenerationAt = 1; // 2 bytes
constexpr std::size_t ListingAt = 3;    // 3 bytes
constexpr std::size_t NextAt = 6;       // 4 bytes
constexpr std::size_t PatternAt = 10;   // 11 bytes
static_assert(PatternAt + 11 == sizeof(DosSearchRecord{}.state));

// The search whose next matches are read ahead, and how far its listing has been scanned.
struct AheadScan {
    std::uint32_t listing = 0;
    DosPlaces pattern{};
    std::uint8_t mask = 0;
    std::size_t next = 0;
};

struct SearchState {
    DosSearchRecord defaultRecord{};
    DosSearchRecord* current = &defaultRecord;
    std::uint16_t generation = 1; // records of an earlier run (0 included) continue nothing
    AheadScan scan;
};

// Made with the program: every step of a search looks at it.
SearchState TheSearch{};

SearchState& Search() {
    return TheSearch;
}

// Numbers in the state, low byte first; inline, as every step of a search reads and writes them.
inline void PutNumber(std::uint8_t* at, std::uint32_t value, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i) {
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

inline std::uint32_t GetNumber(const std::uint8_t* at, std::size_t bytes) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < bytes; ++i) {
        value |= static_cast<std::uint32_t>(at[i]) << (8 * i);
    }
    return value;
}

// The places of the empty pattern a named search keeps: it continues nothing.
constexpr DosPlaces NoPattern = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

void StartState(DosSearchRecord& record, std::uint8_t mask, std::uint32_t listing,
                const DosPlaces& pattern) {
    std::memset(record.state, 0, sizeof record.state);
    record.state[MaskAt] = mask;
    PutNumber(record.state + GenerationAt, Search().generation, 2);
    PutNumber(record.state + ListingAt, listing, 3);
    std::memcpy(record.state + PatternAt, pattern.data(), pattern.size());
}

// Hidden, system and directory entries are found only when the mask asks for them.
bool Admitted(const DosEntry& entry, std::uint8_t mask) {
    std::uint8_t special = entry.isDirectory ? DosDirectory : 0;
    if (entry.hidden) {
        special |= DosHidden;
    }
    return (special & ~mask) == 0;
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

// Looks at an entry once. The listing gives a file's kind; what it is now, with its size and
// stamp, is looked at by opening it, and the open is held for the walk that follows. A file that
// can't be opened is looked at by its name.
bool LookAt(std::uint32_t listingNumber, DosListing& listing, std::size_t index) {
    DosEntry& entry = listing.entries[index];
    if (entry.gone || entry.detailsRead || entry.isDirectory) {
        return ReadEntryDetails(listing, entry);
    }
    HeldFile held;
    if (OpenMakingRoom(listing.directory, entry.hostName, held.access, HostSharing::DenyNone, false,
                       held.file, held.info) != 0) {
        return ReadEntryDetails(listing, entry);
    }
    TakeEntryDetails(entry, held.info); // what was opened is a regular file
    HoldFile({listingNumber, static_cast<std::uint32_t>(index)}, std::move(held));
    return true;
}

// An entry the listing gave as a regular file, not looked at yet.
bool NeedsLook(const DosEntry& entry) {
    return !entry.gone && !entry.detailsRead && !entry.isDirectory;
}

// Keeps the next matches read ahead: once half of what was asked for is taken, the next half
// is asked for together.
void TopUp(const DosListing& listing) {
    AheadScan& scan = Search().scan;
    if (AheadAsked() > ReadAheadDepth / 2) {
        return;
    }
    while (scan.next < listing.entries.size() && AheadAsked() < ReadAheadDepth) {
        const DosEntry& entry = listing.entries[scan.next];
        if (MatchesDosPlaces(scan.pattern, entry.places) && Admitted(entry, scan.mask) &&
            NeedsLook(entry) &&
            !AskAhead({scan.listing, static_cast<std::uint32_t>(scan.next)}, listing, entry)) {
            return; // the host holds no more for now
        }
        ++scan.next;
    }
}

// The look at an entry a search has come to: the open made ahead for it, or one of its own. A
// search that meets an entry the read-ahead did not expect starts reading ahead from there.
bool LookInSearch(std::uint32_t number, DosListing& listing, std::size_t index,
                  const DosPlaces& pattern, std::uint8_t mask) {
    const EntryPlace place{number, static_cast<std::uint32_t>(index)};
    DosEntry& entry = listing.entries[index];
    if (!NextAheadIs(place)) {
        if (!NeedsLook(entry)) {
            return ReadEntryDetails(listing, entry);
        }
        DropAhead();
        Search().scan = AheadScan{number, pattern, mask, index};
        TopUp(listing);
        if (!NextAheadIs(place)) {
            return LookAt(number, listing, index);
        }
    }
    HeldFile held;
    const bool opened = TakeAhead(held) == 0;
    TopUp(listing);
    if (!opened) {
        return ReadEntryDetails(listing, entry); // a file that can't be opened is looked at by name
    }
    if (!entry.detailsRead) {
        TakeEntryDetails(entry, held.info);
    }
    HoldFile(place, std::move(held));
    return !entry.gone;
}

// Continues the record's search from its next entry; 0 or 18.
std::int16_t Continue(DosSearchRecord& record) {
    const std::uint32_t number = GetNumber(record.state + ListingAt, 3);
    DosListing* listing = ListingByNumber(number);
    if (GetNumber(record.state + GenerationAt, 2) != Search().generation || listing == nullptr) {
        return DosNoMoreFiles;
    }
    DosPlaces pattern;
    std::memcpy(pattern.data(), record.state + PatternAt, pattern.size());
    std::uint8_t mask = record.state[MaskAt];
    std::size_t next = GetNumber(record.state + NextAt, 4);
    while (next < listing->entries.size()) {
        DosEntry& entry = listing->entries[next++];
        if (MatchesDosPlaces(pattern, entry.places) && Admitted(entry, mask) &&
            LookInSearch(number, *listing, next - 1, pattern, mask)) {
            PutNumber(record.state + NextAt, static_cast<std::uint32_t>(next), 4);
            Report(record, entry);
            return 0;
        }
    }
    PutNumber(record.state + NextAt, static_cast<std::uint32_t>(next), 4);
    return DosNoMoreFiles;
}

// A last component without wildcards names one entry, found as a path names it.
std::int16_t FindNamed(DosSearchRecord& record, const DosLocation& location, long index,
                       std::uint8_t mask) {
    DosListing& listing = *ListingByNumber(location.listing);
    StartState(record, mask, location.listing, NoPattern);
    PutNumber(record.state + NextAt, static_cast<std::uint32_t>(listing.entries.size()), 4);
    if (index < 0) {
        return DosFileNotFound;
    }
    DosEntry& entry = listing.entries[static_cast<std::size_t>(index)];
    if (!Admitted(entry, mask) ||
        !LookAt(location.listing, listing, static_cast<std::size_t>(index))) {
        return DosFileNotFound;
    }
    Report(record, entry);
    return 0;
}

} // namespace

void ResetDosSearch() {
    SearchState& state = Search();
    state.defaultRecord = DosSearchRecord{};
    state.current = &state.defaultRecord;
    state.generation = static_cast<std::uint16_t>(state.generation + 1);
    if (state.generation == 0) {
        state.generation = 1;
    }
    state.scan = AheadScan{};
}

DosSearchRecord* DosCurrentSearchRecord() {
    return Search().current;
}

void DosSetCurrentSearchRecord(DosSearchRecord* record) {
    Search().current = record != nullptr ? record : &Search().defaultRecord;
}

std::int16_t DosFindFirst(const ByteString& pattern, std::uint8_t attributes) {
    DosSearchRecord& record = *Search().current;
    std::memset(record.state, 0, sizeof record.state); // a failed start continues nothing
    if (TakeDeviceError()) {
        return DosDriveNotReady;
    }
    ResolvedPath resolved;
    if (std::int16_t error = ResolveDosPath(pattern, true, resolved); error != 0) {
        return error;
    }
    const DosLocation& location = resolved.location;
    if (!resolved.wildcards) {
        return FindNamed(record, location, resolved.index, attributes);
    }
    StartState(record, attributes, location.listing, ToDosPlaces(location.last));
    std::int16_t status = Continue(record);
    return status == DosNoMoreFiles ? DosFileNotFound : status;
}

std::int16_t DosFindNext() {
    if (TakeDeviceError()) {
        return DosDriveNotReady;
    }
    return Continue(*Search().current);
}

} // namespace korvane
