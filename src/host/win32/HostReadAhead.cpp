// Reading ahead on Windows, the plain way: nothing is done ahead. Each request is kept until it
// is taken, and then opened and read at its turn (a read at an offset is only read then), as a
// search's look opens a file (denying others nothing: the open it is handed to shares it as that
// open asks), a link never followed.
#include "host/HostFiles.h"

#include <deque>

namespace korvane {

namespace {

constexpr std::size_t Capacity = 128;

struct AheadRequest {
    HostDirectory directory;
    std::string name;
    std::uint8_t* buffer = nullptr;
    std::size_t count = 0;
};

struct ReadAtRequest {
    HostFile file = NoHostFile;
    std::uint8_t* buffer = nullptr;
    std::size_t count = 0;
    std::uint64_t offset = 0;
};

struct AheadState {
    std::deque<AheadRequest> requests; // the oldest first
    std::deque<ReadAtRequest> readsAt;
};

AheadState TheAhead;

} // namespace

bool HostAskAhead(const HostDirectory& directory, const std::string& name, std::uint8_t* buffer,
                  std::size_t count, std::uint8_t*, std::size_t) {
    if (TheAhead.requests.size() == Capacity) {
        return false;
    }
    TheAhead.requests.push_back({directory, name, buffer, count});
    return true;
}

HostAheadResult HostTakeAhead() {
    const AheadRequest request = std::move(TheAhead.requests.front());
    TheAhead.requests.pop_front();
    HostAheadResult result;
    result.error = HostOpenFile(request.directory, request.name, HostAccess::Read,
                                HostSharing::DenyNone, false, result.file, result.info);
    if (result.error == 0) {
        result.read = HostReadAt(result.file, request.buffer, request.count, 0);
    }
    return result;
}

bool HostPeekAhead(std::size_t, HostAheadResult&) {
    return false; // nothing is done before a request is taken
}

void HostDropAhead() {
    TheAhead.requests.clear();
}

bool HostAskReadAt(HostFile file, std::uint8_t* buffer, std::size_t count, std::uint64_t offset) {
    if (TheAhead.readsAt.size() == Capacity) {
        return false;
    }
    TheAhead.readsAt.push_back({file, buffer, count, offset});
    return true;
}

long HostTakeReadAt() {
    const ReadAtRequest request = TheAhead.readsAt.front();
    TheAhead.readsAt.pop_front();
    return HostReadAt(request.file, request.buffer, request.count, request.offset);
}

void HostDropReadsAt() {
    TheAhead.readsAt.clear();
}

} // namespace korvane
