#include "dos/DosHeldFiles.h"

#include <utility>
#include <vector>

namespace korvane {

namespace {

// One slot: a wildcard run is done with an archive before the search looks at the next.
struct HeldState {
    bool held = false;
    EntryPlace place;
    HeldFile file;
    std::vector<std::unique_ptr<FileBlock>> spareBlocks;
};

constinit HeldState HeldSlot{};

HeldState& Held() {
    return HeldSlot;
}

} // namespace

// A file handed over leaves the slot with no file and no block: the move took the block.
bool TakeHeldFile(const EntryPlace& place, HeldFile& held) {
    HeldState& state = Held();
    if (!state.held || !(state.place == place)) {
        return false;
    }
    state.held = false;
    held = std::move(state.file);
    state.file.file = NoHostFile;
    return true;
}

void HoldFile(const EntryPlace& place, HeldFile&& held) {
    ReleaseHeldFiles();
    // A kept file is in nobody's way: the open it is handed to shares it as that open asks.
    HostShareFile(held.file, HostSharing::DenyNone);
    HeldState& state = Held();
    state.held = true;
    state.place = place;
    state.file = std::move(held);
}

bool ReleaseHeldFiles() {
    HeldState& state = Held();
    if (!state.held && state.file.block == nullptr) {
        return false; // nothing is held: the last file was handed over
    }
    const bool closed = state.held;
    if (closed) {
        HostCloseFile(state.file.file);
    }
    if (state.file.block != nullptr) {
        GiveBackBlock(std::move(state.file.block));
    }
    state.held = false;
    state.file = HeldFile{};
    return closed;
}

std::unique_ptr<FileBlock> SpareBlock() {
    std::vector<std::unique_ptr<FileBlock>>& spare = Held().spareBlocks;
    if (spare.empty()) {
        return std::make_unique_for_overwrite<FileBlock>();
    }
    std::unique_ptr<FileBlock> block = std::move(spare.back());
    spare.pop_back();
    return block;
}

void GiveBackBlock(std::unique_ptr<FileBlock> block) {
    if (block != nullptr) {
        Held().spareBlocks.push_back(std::move(block));
    }
}

} // namespace korvane
