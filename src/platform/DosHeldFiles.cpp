#include "platform/DosHeldFiles.h"

#include <utility>

namespace korvane {

namespace {

// One slot: a wildcard run is done with an archive before the search looks at the next.
struct HeldState {
    bool held = false;
    EntryPlace place;
    HeldFile file;
};

HeldState& Held() {
    static HeldState state;
    return state;
}

} // namespace

bool TakeHeldFile(const EntryPlace& place, HeldFile& held) {
    HeldState& state = Held();
    if (!state.held || !(state.place == place)) {
        return false;
    }
    state.held = false;
    held = std::move(state.file);
    state.file = HeldFile{};
    return true;
}

void HoldFile(const EntryPlace& place, HeldFile&& held) {
    ReleaseHeldFiles();
    HeldState& state = Held();
    state.held = true;
    state.place = place;
    state.file = std::move(held);
}

void ReleaseHeldFiles() {
    HeldState& state = Held();
    if (state.held) {
        HostCloseFile(state.file.file);
    }
    state.held = false;
    state.file = HeldFile{};
}

} // namespace korvane
