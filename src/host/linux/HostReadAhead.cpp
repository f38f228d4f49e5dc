// Reading ahead on POSIX. With io_uring, the opens and the first reads of the files asked for go
// to the kernel in batches, one system call for many, and a cold cache serves them concurrently;
// what an open gave is still looked at with fstat before anything is read from it. Where the build
// has no io_uring, or the host refuses it, or an operation is not supported, each request is
// opened, looked at and read plainly when it is taken.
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

enum class Stage : std::uint8_t { Asked, Opening, Reading, Done };

// What a tag says: the request's serial number, and which operation completed.
enum class Operation : std::uint8_t { Open, Read, Close };

std::uint64_t TagOf(std::uint64_t serial, Operation operation) {
    return serial << 2 | static_cast<std::uint64_t>(operation);
}

struct AheadRequest {
    std::uint64_t serial = 0; // 0: no request
    Place place{-1, {}};      // its name keeps its room from one request to the next
    std::uint8_t* buffer = nullptr;
    std::size_t count = 0;
    Stage stage = Stage::Asked;
    int flags = 0;
    HostAheadResult result;
};

struct AheadState {
    bool ringAllowed = true;
    bool ringTried = false;
    bool ringUsable = false;
    std::array<AheadRequest, Capacity> requests; // by serial number, the oldest first
    std::size_t count = 0;
    std::uint64_t nextSerial = 1;
    std::size_t inFlight = 0;      // operations submitted or queued, not yet completed
    std::vector<int> closesQueued; // not yet submitted: closed plainly if the ring fails first
};

AheadState AheadRequests;

AheadState& Ahead() {
    return AheadRequests;
}

bool RingReady() {
    AheadState& state = Ahead();
    if (!state.ringTried && state.ringAllowed) {
        state.ringTried = true;
        state.ringUsable = RingOpen(RingEntries);
    }
    return state.ringUsable;
}

// Submits what is queued; false when the ring refused.
bool Submit(bool wait) {
    if (!RingSubmit(wait)) {
        return false;
    }
    Ahead().closesQueued.clear();
    return true;
}

// The ring failed: what it left unfinished is finished plainly. What it still has in flight may
// write the callers' buffers, so it is waited for first, and nothing it gives is kept.
void LoseRing() {
    AheadState& state = Ahead();
    state.ringUsable = false;
    if (!Submit(false)) {
        for (int fd : state.closesQueued) {
            close(fd);
        }
        state.closesQueued.clear();
        state.inFlight = 0;
    }
    std::uint64_t tag = 0;
    int result = 0;
    while (state.inFlight > 0 && RingWaitCompletion(tag, result)) {
        --state.inFlight;
        if (static_cast<Operation>(tag & 3) == Operation::Open && result >= 0) {
            close(result);
        }
    }
    RingClose();
    state.inFlight = 0;
    for (AheadRequest& request : state.requests) {
        if (request.stage == Stage::Opening) {
            request.stage = Stage::Asked;
        }
    }
}

// Queues one operation, submitting first when the queue is full.
template <typename QueueIt> bool Queue(QueueIt queueIt) {
    if (!queueIt() && !(Submit(false) && queueIt())) {
        LoseRing();
        return false;
    }
    ++Ahead().inFlight;
    return true;
}

// A batch queued goes to the kernel without a wait, so that it runs while the caller works.
void SubmitBatchQueued() {
    if (RingQueued() >= SubmitBatch && !Submit(false)) {
        LoseRing();
    }
}

AheadRequest* RequestOf(std::uint64_t serial) {
    AheadRequest& request = Ahead().requests[serial % Capacity];
    return request.serial == serial ? &request : nullptr;
}

// Operations a ring may refuse as unknown to the kernel: the request is then done plainly.
bool Unsupported(int error) {
    return error == EINVAL || error == EOPNOTSUPP || error == ENOSYS;
}

// The files opened ahead hold descriptors. Where the process runs out of them, the ring's work
// stops, and every file opened ahead but the one wanted now is closed again, to be opened at its
// turn: reading ahead never makes an open fail that would not have failed without it.
void GiveBackDescriptors(const AheadRequest& wanted) {
    LoseRing();
    for (AheadRequest& request : Ahead().requests) {
        if (&request != &wanted && request.serial != 0 && request.result.file != NoHostFile) {
            close(static_cast<int>(request.result.file));
            request.result = HostAheadResult{};
            request.stage = Stage::Asked;
        }
    }
}

void Opened(AheadRequest& request, int result) {
    if (result < 0) {
        const bool plain = Unsupported(-result) || OutOfDescriptors(-result) ||
                           AccessTimeRefused(request.flags, -result);
        request.stage = plain ? Stage::Asked : Stage::Done;
        request.result.error = plain ? 0 : OpenError(-result);
        return;
    }
    request.result.error = CheckOpened(result, HostAccess::Read, request.result.info);
    if (request.result.error != 0) {
        request.stage = Stage::Done;
        return;
    }
    request.result.file = result;
    request.stage = Stage::Reading;
    const auto count = static_cast<unsigned>(request.count);
    Queue([&] {
        return RingQueueRead(result, request.buffer, count, 0,
                             TagOf(request.serial, Operation::Read));
    });
}

void Completed(std::uint64_t tag, int result) {
    AheadState& state = Ahead();
    state.inFlight -= state.inFlight > 0 ? 1 : 0;
    const auto operation = static_cast<Operation>(tag & 3);
    AheadRequest* request = RequestOf(tag >> 2);
    if (operation == Operation::Close) {
        return;
    }
    if (request == nullptr) { // dropped meanwhile
        if (operation == Operation::Open && result >= 0) {
            close(result);
        }
        return;
    }
    if (operation == Operation::Open) {
        Opened(*request, result);
    } else if (result < 0 && Unsupported(-result)) {
        request->stage = Stage::Reading; // read plainly at the take
        request->result.read = -2;
    } else {
        request->result.read = result < 0 ? -1 : result;
        request->stage = Stage::Done;
    }
}

void ReapCompletions() {
    constexpr unsigned Batch = 32;
    RingDone done[Batch];
    unsigned taken = 0;
    do {
        taken = RingCompletions(done, Batch);
        for (unsigned i = 0; i < taken; ++i) {
            Completed(done[i].tag, done[i].result);
        }
    } while (taken == Batch);
}

// Finishes a request without the ring, from wherever the ring left it.
void FinishPlainly(AheadRequest& request) {
    if (request.stage == Stage::Asked || request.stage == Stage::Opening) {
        int fd = OpenAt(request.place, HostAccess::Read, false);
        if (fd < 0 && OutOfDescriptors(errno)) {
            GiveBackDescriptors(request);
            fd = OpenAt(request.place, HostAccess::Read, false);
        }
        request.result.error =
            fd < 0 ? OpenError(errno) : CheckOpened(fd, HostAccess::Read, request.result.info);
        if (request.result.error == 0) {
            request.result.file = fd;
        }
    }
    if (request.result.error == 0 && request.stage != Stage::Done) {
        request.result.read = HostReadAt(request.result.file, request.buffer, request.count, 0);
    }
    request.stage = Stage::Done;
}

// Brings the oldest request to its end: completions are taken as they come, what is queued is
// submitted, and the ring is waited on only while the oldest is not done.
void Finish(AheadRequest& request) {
    while (request.stage != Stage::Done && Ahead().ringUsable) {
        ReapCompletions();
        if (request.stage == Stage::Done || request.stage == Stage::Asked ||
            (request.stage == Stage::Reading && request.result.read == -2)) {
            break;
        }
        if (Ahead().inFlight == 0 || !Submit(true)) {
            LoseRing(); // nothing could ever complete it
        }
    }
    SubmitBatchQueued();
    FinishPlainly(request);
}

// A request made anew in its slot; its name's room is kept.
void StartRequest(AheadRequest& request, std::uint64_t serial, const HostDirectory& directory,
                  const std::string& name, std::uint8_t* buffer, std::size_t count) {
    request.serial = serial;
    if (directory.handle >= 0) {
        request.place.directory = static_cast<int>(directory.handle);
        request.place.name.assign(name);
    } else {
        request.place = PlaceOf(directory, name);
    }
    request.buffer = buffer;
    request.count = count;
    request.stage = Stage::Asked;
    request.flags = 0;
    request.result = HostAheadResult{};
}

void EndRequest(AheadRequest& request) {
    request.serial = 0;
    request.stage = Stage::Asked;
    request.buffer = nullptr;
    request.result = HostAheadResult{};
}

} // namespace

bool HostAskAhead(const HostDirectory& directory, const std::string& name, std::uint8_t* buffer,
                  std::size_t count) {
    AheadState& state = Ahead();
    if (state.count == Capacity) {
        return false;
    }
    const std::uint64_t serial = state.nextSerial++;
    AheadRequest& request = state.requests[serial % Capacity];
    StartRequest(request, serial, directory, name, buffer, count);
    ++state.count;
    // The ring walks a whole path as the kernel does, links and all: only a name in a held
    // directory is opened through it, and a path is opened plainly, by the rule for links.
    if (directory.handle >= 0 && RingReady()) {
        request.flags = OpenFlags(HostAccess::Read, false);
        if (Queue([&] {
                return RingQueueOpenAt(request.place.directory, request.place.name.c_str(),
                                       request.flags, TagOf(serial, Operation::Open));
            })) {
            request.stage = Stage::Opening;
        }
        SubmitBatchQueued();
    }
    return true;
}

HostAheadResult HostTakeAhead() {
    AheadState& state = Ahead();
    AheadRequest& request = state.requests[(state.nextSerial - state.count) % Capacity];
    Finish(request);
    const HostAheadResult result = request.result;
    EndRequest(request);
    --state.count;
    return result;
}

void HostDropAhead() {
    AheadState& state = Ahead();
    for (AheadRequest& request : state.requests) {
        if (request.serial != 0 && request.result.file != NoHostFile) {
            close(static_cast<int>(request.result.file));
        }
        EndRequest(request);
    }
    state.count = 0;
    // The buffers are the caller's again only once nothing in flight can still write them.
    while (state.ringUsable && state.inFlight > 0) {
        if (!Submit(true)) {
            LoseRing();
            break;
        }
        ReapCompletions();
    }
}

bool CloseAhead(int fd) {
    if (!Ahead().ringUsable) {
        return false;
    }
    if (!Queue([&] { return RingQueueClose(fd, TagOf(0, Operation::Close)); })) {
        return false;
    }
    Ahead().closesQueued.push_back(fd);
    SubmitBatchQueued();
    return true;
}

void HostAllowRing(bool allowed) {
    HostDropAhead();
    RingClose();
    AheadState& state = Ahead();
    state.ringAllowed = allowed;
    state.ringTried = false;
    state.ringUsable = false;
}

bool HostRingInUse() {
    return RingReady();
}

bool HostRingInBuild() {
    return RingInBuild();
}

} // namespace korvane
