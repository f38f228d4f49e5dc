/*
 * Pairs each file the host is asked to open ahead with its entry and the block for its first
 * bytes. The queue must stay in step with the host's: asking appends to both, taking removes the
 * oldest, dropping empties both.
 */
#include "dos/DosReadAhead.h"

#include <deque>
#include <utility>

namespace korvane {

namespace {

struct AheadSlot {
    EntryPlace place;
    std::unique_ptr<FileBlock> block;
};

// The entries asked for and not taken yet, the oldest first, as the host takes them.
std::deque<AheadSlot> AheadSlots;

} // namespace

bool AskAhead(const EntryPlace& place, const DosListing& listing, const DosEntry& entry) {
    if (AheadSlots.size() == ReadAheadDepth) {
        return false;
    }
    std::unique_ptr<FileBlock> block = SpareBlock();
    // A refused ask gets no slot, so its block goes back at once.
    if (!HostAskAhead(listing.directory, entry.hostName, block->data(), FileBlockSize)) {
        GiveBackBlock(std::move(block));
        return false;
    }
    AheadSlots.push_back({place, std::move(block)});
    return true;
}

bool NextAheadIs(const EntryPlace& place) {
    return !AheadSlots.empty() && AheadSlots.front().place == place;
}

std::size_t AheadAsked() {
    return AheadSlots.size();
}

// Needs at least one slot, since front() of an empty deque is undefined; a failed open still uses
// up its slot and leaves file untouched.
std::int16_t TakeAhead(HeldFile& file) {
    const HostAheadResult result = HostTakeAhead();
    std::unique_ptr<FileBlock> block = std::move(AheadSlots.front().block);
    AheadSlots.pop_front();
    if (result.error != 0) {
        GiveBackBlock(std::move(block));
        return result.error;
    }
    // A negative count becomes 0 bytes held instead of wrapping to a huge size.
    file = HeldFile{result.file, HostAccess::Read, result.info, std::move(block),
                    result.read > 0 ? static_cast<std::size_t>(result.read) : 0};
    return 0;
}

void DropAhead() {
    // The host drops its reads before their blocks are given back for reuse.
    HostDropAhead();
    for (AheadSlot& slot : AheadSlots) {
        GiveBackBlock(std::move(slot.block));
    }
    AheadSlots.clear();
}

} // namespace korvane
