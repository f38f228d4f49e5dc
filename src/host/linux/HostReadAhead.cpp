// Reading ahead on Linux. With io_uring, the opens and the first reads of the files asked for go
// to the kernel in batches, one system call for many, and a cold cache serves them concurrently;
// what an open gave is still looked at with fstat before anything is read from it. Whatever the
// ring does not finish (the build has no io_uring, the host refuses it, an operation fails) is
// done plainly when the request is taken: opened, looked at and read as without the ring.
#include "host/HostFiles.h"
#include "host/linux/HostRing.h"
#include "host/linux/LinuxFiles.h"
#include "host/linux/ring/IoRing.h"

#include <array>
#include <cerrno>
#include <unistd.h>
#include <vector>

namespace korvane {

namespace {

constexpr std::size_t Capacity = 128;
constexpr unsigned RingEntries = 4 * Capacity; // an open, a read and a close for each, and room
constexpr unsigned SubmitBatch = 16;           // operations queued before they go without a wait

// What a tag says besides the request's serial number: which operation completed.
enum class Operation : std::uint8_t { Open, Read, Close };

std::uint64_t TagOf(std::uint64_t serial, Operation operation) {
    return serial << 2 | static_cast<std::uint64_t>(operation);
}

struct AheadRequest {
    std::uint64_t serial = 0; // 0: no request
    Place place{-1, {}};      // the ring reads the name when it is submitted: kept till then
    std::uint8_t* buffer = nullptr;
    std::size_t count = 0;
    bool withRing = false; // an operation of it is with the ring
    bool opened = false;   // result.error and result.file tell the open's outcome
    bool read = false;     // result.read tells the read's
    HostAheadResult result;
};

struct AheadState {
    bool ringAllowed = true;
    bool ringTried = false;
    bool ringUsable = false;
    std::array<AheadRequest, Capacity> requests; // by serial number, the oldest first
    std::size_t count = 0;
    std::uint64_t nextSerial = 1;
    std::size_t inFlight = 0;      // operations with the ring, not yet completed
    std::vector<int> closesQueued; // not yet submitted: closed plainly if the ring fails first
};

AheadState TheAhead;

bool RingReady() {
    AheadState& state = TheAhead;
    if (!state.ringTried && state.ringAllowed) {
        state.ringTried = true;
        state.ringUsable = RingOpen(RingEntries);
    }
    return state.ringUsable;
}

bool Submit(bool wait) {
    if (!RingSubmit(wait)) {
        return false;
    }
    TheAhead.closesQueued.clear();
    return true;
}

// The ring failed, or must stop: what it still has in flight may write the callers' buffers, so
// it is waited for, and nothing it gives is kept; what it left unfinished is done plainly.
void LoseRing() {
    AheadState& state = TheAhead;
    state.ringUsable = false;
    std::uint64_t tag = 0;
    int result = 0;
    while (state.inFlight > 0 && Submit(true)) {
        while (RingTake(tag, result)) {
            --state.inFlight;
            if (static_cast<Operation>(tag & 3) == Operation::Open && result >= 0) {
                close(result);
            }
        }
    }
    for (int fd : state.closesQueued) {
        close(fd); // the ring refused them
    }
    state.closesQueued.clear();
    state.inFlight = 0;
    RingClose();
    for (AheadRequest& request : state.requests) {
        request.withRing = false;
    }
}

// Queues one operation, submitting first when the queue is full; false when the ring is lost.
template <typename QueueIt> bool Queue(QueueIt queueIt) {
    if (!queueIt() && !(Submit(false) && queueIt())) {
        LoseRing();
        return false;
    }
    ++TheAhead.inFlight;
    return true;
}

// A batch queued goes to the kernel without a wait, so that it runs while the caller works.
void SubmitBatchQueued() {
    if (RingQueued() >= SubmitBatch && !Submit(false)) {
        LoseRing();
    }
}

// The files opened ahead hold descriptors. Where the process runs out of them, the ring's work
// stops, and every file opened ahead but the one wanted now is closed again, to be opened at its
// turn: reading ahead never makes an open fail that would not have failed without it.
void GiveBackDescriptors(const AheadRequest& wanted) {
    LoseRing();
    for (AheadRequest& request : TheAhead.requests) {
        if (&request != &wanted && request.serial != 0 && request.result.file != NoHostFile) {
            close(static_cast<int>(request.result.file));
            request.result = HostAheadResult{};
            request.opened = false;
            request.read = false;
        }
    }
}

// What the ring opened is looked at before its first bytes are read through the ring.
void Opened(AheadRequest& request, int fd) {
    if (fd < 0) {
        return;
    }
    request.opened = true;
    request.result.error = CheckOpened(fd, HostAccess::Read, request.result.info);
    if (request.result.error == 0) {
        request.result.file = fd;
        const auto count = static_cast<unsigned>(request.count);
        request.withRing = Queue([&] {
            return RingQueueRead(fd, request.buffer, count, TagOf(request.serial, Operation::Read));
        });
    }
}

void Completed(std::uint64_t tag, int result) {
    TheAhead.inFlight -= TheAhead.inFlight > 0 ? 1 : 0;
    const auto operation = static_cast<Operation>(tag & 3);
    AheadRequest& request = TheAhead.requests[(tag >> 2) % Capacity];
    if (operation == Operation::Close) {
        return;
    }
    if (request.serial != tag >> 2) { // dropped meanwhile
        if (operation == Operation::Open && result >= 0) {
            close(result);
        }
        return;
    }
    request.withRing = false;
    if (operation == Operation::Open) {
        Opened(request, result);
    } else if (result >= 0) {
        request.result.read = result;
        request.read = true;
    }
}

void ReapCompletions() {
    std::uint64_t tag = 0;
    int result = 0;
    while (RingTake(tag, result)) {
        Completed(tag, result);
    }
}

// Brings the oldest request to its end: completions are taken as they come, the ring is waited
// on only while it holds the oldest's operation, and what it left is done plainly.
void Finish(AheadRequest& request) {
    while (request.withRing) {
        ReapCompletions();
        if (request.withRing && !Submit(true)) {
            LoseRing();
        }
    }
    SubmitBatchQueued();
    HostAheadResult& result = request.result;
    if (!request.opened) {
        int fd = OpenAt(request.place, HostAccess::Read, false);
        if (fd < 0 && OutOfDescriptors(errno)) {
            GiveBackDescriptors(request);
            fd = OpenAt(request.place, HostAccess::Read, false);
        }
        result.error = fd < 0 ? OpenError(errno) : CheckOpened(fd, HostAccess::Read, result.info);
        result.file = result.error == 0 ? fd : NoHostFile;
    }
    if (result.error == 0 && !request.read) {
        result.read = HostReadAt(result.file, request.buffer, request.count, 0);
    }
}

} // namespace

bool HostAskAhead(const HostDirectory& directory, const std::string& name, std::uint8_t* buffer,
                  std::size_t count) {
    AheadState& state = TheAhead;
    if (state.count == Capacity) {
        return false;
    }
    const std::uint64_t serial = state.nextSerial++;
    AheadRequest& request = state.requests[serial % Capacity];
    request = AheadRequest{};
    request.serial = serial;
    request.place = PlaceOf(directory, name);
    request.buffer = buffer;
    request.count = count;
    ++state.count;
    // The ring walks a whole path as the kernel does, links and all: only a name in a held
    // directory is opened through it, and a path is opened plainly, by the rule for links.
    if (directory.handle >= 0 && RingReady()) {
        request.withRing = Queue([&] {
            return RingQueueOpenAt(request.place.directory, request.place.name.c_str(),
                                   OpenFlags(HostAccess::Read, false),
                                   TagOf(serial, Operation::Open));
        });
        SubmitBatchQueued();
    }
    return true;
}

HostAheadResult HostTakeAhead() {
    AheadState& state = TheAhead;
    AheadRequest& request = state.requests[(state.nextSerial - state.count) % Capacity];
    Finish(request);
    request.serial = 0;
    --state.count;
    return request.result;
}

void HostDropAhead() {
    AheadState& state = TheAhead;
    for (AheadRequest& request : state.requests) {
        if (request.serial != 0 && request.result.file != NoHostFile) {
            close(static_cast<int>(request.result.file));
        }
        request.serial = 0;
    }
    state.count = 0;
    // The buffers are the caller's again only once nothing in flight can still write them.
    while (state.ringUsable && state.inFlight > 0) {
        if (!Submit(true)) {
            LoseRing();
        }
        ReapCompletions();
    }
}

bool CloseAhead(int fd) {
    if (!TheAhead.ringUsable ||
        !Queue([&] { return RingQueueClose(fd, TagOf(0, Operation::Close)); })) {
        return false;
    }
    TheAhead.closesQueued.push_back(fd);
    SubmitBatchQueued();
    return true;
}

void HostAllowRing(bool allowed) {
    HostDropAhead();
    RingClose();
    TheAhead.ringAllowed = allowed;
    TheAhead.ringTried = false;
    TheAhead.ringUsable = false;
}

bool HostRingInUse() {
    return RingReady();
}

bool HostRingSetUp() {
    return TheAhead.ringTried && TheAhead.ringUsable;
}

bool HostRingInBuild() {
    return RingInBuild();
}

} // namespace korvane
