/*
 * Keeps a first-in, first-out ring of file reads asked of the host before they are needed.
 * AskAhead fills the slot behind the newest read, NextAheadIs compares a place with the oldest,
 * and TakeAhead hands that one over with its block. Slots carry no request number, so they are
 * matched to the host's answers by order alone.
 */
#include "platform/DosReadAhead.h"

#include <array>
#include <utility>

namespace korvane {

namespace {

struct AheadSlot {
    EntryPlace place;
    std::unique_ptr<FileBlock> block;
};

struct AheadState {
    std::array<AheadSlot, ReadAheadDepth> slots;
    std::size_t first = 0;
    std::size_t count = 0;
};

constinit AheadState AheadSlots{};

AheadState& Ahead() {
    return AheadSlots;
}

} // namespace

bool AskAhead(const EntryPlace& place, const DosListing& listing, const DosEntry& entry) {
    AheadState& state = Ahead();
    if (state.count == ReadAheadDepth) {
        return false;
    }
    AheadSlot& slot = state.slots[(state.first + state.count) % ReadAheadDepth];
    slot.block = SpareBlock();
    if (!HostAskAhead(listing.directory, entry.hostName, slot.block->data(), FileBlockSize)) {
        GiveBackBlock(std::move(slot.block));
        return false;
    }
    slot.place = place;
    ++state.count;
    return true;
}

bool NextAheadIs(const EntryPlace& place) {
    const AheadState& state = Ahead();
    return state.count > 0 && state.slots[state.first].place == place;
}

std::size_t AheadAsked() {
    return Ahead().count;
}

// Needs a pending read, as count is lowered unchecked. A failed read uses up its slot too, which
// keeps the ring in step with the host.
std::int16_t TakeAhead(HeldFile& file) {
    AheadState& state = Ahead();
    AheadSlot& slot = state.slots[state.first];
    const HostAheadResult result = HostTakeAhead();
    state.first = (state.first + 1) % ReadAheadDepth;
    --state.count;
    if (result.error != 0) {
        GiveBackBlock(std::move(slot.block));
        return result.error;
    }
    file = HeldFile{result.file, HostAccess::Read, result.info, std::move(slot.block),
                    result.read > 0 ? static_cast<std::size_t>(result.read) : 0};
    return 0;
}

void DropAhead() {
    // The host was given pointers into these blocks, so its reads are dropped before the blocks go
    // back.
    HostDropAhead();
    AheadState& state = Ahead();
    for (AheadSlot& slot : state.slots) {
        GiveBackBlock(std::move(slot.block));
    }
    state.first = 0;
    state.count = 0;
}

} // namespace korvane
