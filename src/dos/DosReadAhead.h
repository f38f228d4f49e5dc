// Files a directory search will find next, opened and their first bytes read ahead by the host
// while the run works on the ones before; the search takes them in its own order, one at a time.
#pragma once

#include "dos/DosHeldFiles.h"
#include "dos/DosView.h"

#include <cstddef>
#include <cstdint>

namespace korvane {

inline constexpr std::size_t ReadAheadDepth = 128;

// Asks for the file of a listing's entry; false when no more can be asked now.
bool AskAhead(const EntryPlace& place, const DosListing& listing, const DosEntry& entry);
// Whether the oldest entry asked for and not yet taken is this one.
bool NextAheadIs(const EntryPlace& place);
std::size_t AheadAsked();
// Takes the oldest: 0 and its file, whose first bytes are in its block; or the error of its
// open.
std::int16_t TakeAhead(HeldFile& file);
// Drops everything asked for and not taken, closing what was opened.
void DropAhead();

} // namespace korvane
