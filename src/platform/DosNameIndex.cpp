/*
 * Finds a listing's entries by DOS name through an open-addressed hash table that holds only entry
 * numbers. The names stay in the caller's entries, so each call needs the same deque, and an
 * indexed entry must keep its name and number. Growing comes before inserting, which keeps the
 * empty slots that end a search.
 */
#include "platform/DosNameIndex.h"

#include "platform/DosView.h"

#include <cstring>

namespace korvane {

namespace {

std::uint64_t HashOf(const std::string& name) {
    std::uint64_t hash = 0x9E3779B97F4A7C15ull ^ name.size();
    std::size_t at = 0;
    for (; at + 8 <= name.size(); at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, name.data() + at, sizeof word);
        hash = (hash ^ word) * 0xFF51AFD7ED558CCDull;
        hash ^= hash >> 32;
    }
    std::uint64_t tail = 0;
    // The last zero to seven bytes are packed low byte first; the length is already in the seed.
    for (std::size_t i = 0; at + i < name.size(); ++i) {
        tail |= std::uint64_t{static_cast<unsigned char>(name[at + i])} << (8 * i);
    }
    hash = (hash ^ tail) * 0xC4CEB9FE1A85EC53ull;
    return hash ^ (hash >> 29);
}

// The slot that holds the name, or the empty one where it would go.
std::size_t SlotOf(const DosNameIndex& index, const std::deque<DosEntry>& entries,
                   const std::string& dosName) {
    // The size is a power of two, so the mask wraps the probe from the last slot to slot 0. The
    // table must not be empty.
    const std::size_t mask = index.slots.size() - 1;
    for (std::size_t slot = HashOf(dosName) & mask;; slot = (slot + 1) & mask) {
        const std::uint32_t held = index.slots[slot];
        if (held == 0 || entries[held - 1].dosName == dosName) {
            return slot;
        }
    }
}

// A table at most half full, so that a search always meets an empty slot soon.
void Grow(DosNameIndex& index, const std::deque<DosEntry>& entries, std::size_t names) {
    std::size_t size = index.slots.empty() ? 16 : index.slots.size();
    // Eight names fit in 16 slots; a ninth needs 18 and doubles the table to 32.
    while (size < 2 * names) {
        size *= 2;
    }
    if (size == index.slots.size()) {
        return;
    }
    std::vector<std::uint32_t> old = std::move(index.slots);
    index.slots.assign(size, 0);
    // Slots depend on the mask, so every held number is placed afresh by its entry's name.
    for (std::uint32_t held : old) {
        if (held != 0) {
            index.slots[SlotOf(index, entries, entries[held - 1].dosName)] = held;
        }
    }
}

} // namespace

void ReserveDosNames(DosNameIndex& index, const std::deque<DosEntry>& entries, std::size_t names) {
    Grow(index, entries, names);
}

void IndexDosName(DosNameIndex& index, const std::deque<DosEntry>& entries, std::uint32_t entry) {
    Grow(index, entries, index.count + 1);
    // The reference is taken after Grow, which may replace the slots.
    std::uint32_t& slot = index.slots[SlotOf(index, entries, entries[entry].dosName)];
    if (slot == 0) {
        slot = entry + 1;
        ++index.count;
    }
}

long LookUpDosName(const DosNameIndex& index, const std::deque<DosEntry>& entries,
                   const std::string& dosName) {
    // Without slots the mask would wrap to the largest value and the probe would read out of
    // bounds.
    if (index.slots.empty()) {
        return -1;
    }
    const std::uint32_t held = index.slots[SlotOf(index, entries, dosName)];
    return held == 0 ? -1 : static_cast<long>(held) - 1;
}

} // namespace korvane
