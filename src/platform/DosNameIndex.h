// The DOS names of a listing's entries, looked up without a node or a copy per name: a table of
// entry numbers, placed by a hash of the name, that the listing's own entries are compared with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace korvane {

struct DosEntry;

struct DosNameIndex {
    std::vector<std::uint32_t> slots; // an entry's number and 1, or 0; as many as a power of two
    std::size_t count = 0;
};

// Puts an entry under its DOS name, unless an entry has that name already.
void IndexDosName(DosNameIndex& index, const std::deque<DosEntry>& entries, std::uint32_t entry);
// The number of the entry with that DOS name, or -1.
long LookUpDosName(const DosNameIndex& index, const std::deque<DosEntry>& entries,
                   const std::string& dosName);
// Makes room for this many names at once.
void ReserveDosNames(DosNameIndex& index, const std::deque<DosEntry>& entries, std::size_t names);

} // namespace korvane
