// Reading ahead on Linux. With io_uring, the opens and the first reads of the files asked for go
// to the kernel in batches, one system call for many, and a cold cache serves them concurrently;
// what an open gave is still looked at with fstat before anything is read from it, and a file
// longer than its first bytes has its tail read too, where it was asked for. Reads at an
// offset of a file already open (the later headers of a walk) go the same way, in a queue of
// their own. Whatever the ring does not finish (the build has no io_uring, the host refuses it,
// an operation fails) is done plainly when the request is taken: opened, looked at and read as
// without the ring.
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
// An open, a read and a close for each file asked, a read for each offset asked, and room.
constexpr unsigned RingEntries = 4 * Capacity;
constexpr unsigned SubmitBatch = 16; // operations queued before they go without a wait

// What a tag says besides the request's serial number: its queue, and which operation completed.
enum class Operation : std::uint8_t { Open, Read, Close, Tail };
enum class Kind : std::uint8_t { Files, Offsets };

std::uint64_t TagOf(Kind kind, std::uint64_t serial, Operation operation) {
    return serial << 3 | static_cast<std::uint64_t>(kind) << 2 |
           static_cast<std::uint64_t>(operation);
}

struct AheadRequest {
    std::uint64_t serial = 0; // 0: no request
    Place place{-1, {}};      // the ring reads the name when it is submitted: kept till then
    std::uint8_t* buffer = nullptr;
    std::size_t count = 0;
    std::uint64_t offset = 0;
    std::uint8_t* tail = nullptr;
    std::size_t tailCount = 0;
    bool withRing = false;     // an operation of it is with the ring
    bool tailWithRing = false; // its tail's read is
    bool opened = false;       // result.error and result.file tell the open's outcome
    bool read = false;         // result.read tells the read's
    HostAheadResult result;
};

// Requests by serial number, the oldest first; taken in the order asked.
struct AheadQueue {
    std::array<AheadRequest, Capacity> requests;
    std::size_t count = 0;
    std::uint64_t nextSerial = 1;
};

struct AheadState {
    bool ringAllowed = true;
    bool ringTried = false;
    bool ringUsable = false;
    std::array<AheadQueue, 2> queues; // by Kind: files to open, and reads at offsets
    std::size_t inFlight = 0;         // operations with the ring, not yet completed
    std::vector<int> closesQueued;    // not yet submitted: closed plainly if the ring fails first
};

AheadState TheAhead;

AheadQueue& QueueOf(Kind kind) {
    return TheAhead.queues[static_cast<std::size_t>(kind)];
}

bool RingReady() {
    AheadState& state = TheAhead;
    if (!state.ringTried && state.ringAllowed) {
        state.ringTried = true;
        state.ringUsable = RingOpen(RingEntries);
    }
    return state.ringUsable;
}

// Submits what is queued, its result handed in: the closes among it are the kernel's from then on.
bool Submitted(bool submitted) {
    if (submitted) {
        TheAhead.closesQueued.clear();
    }
    return submitted;
}

// The ring failed, or must stop: what it still has in flight may write the callers' buffers, so
// it is waited for, and nothing it gives is kept; what it left unfinished is done plainly.
void LoseRing() {
    AheadState& state = TheAhead;
    state.ringUsable = false;
    std::uint64_t tag = 0;
    int result = 0;
    while (state.inFlight > 0 && Submitted(RingSubmit(true))) {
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
    for (AheadQueue& queue : state.queues) {
        for (AheadRequest& request : queue.requests) {
            request.withRing = false;
            request.tailWithRing = false;
        }
    }
}

// Queues one operation, submitting first when the queue is full; false when the ring is lost.
template <typename QueueIt> bool Queue(QueueIt queueIt) {
    if (!queueIt() && !(Submitted(RingSubmit(false)) && queueIt())) {
        LoseRing();
        return false;
    }
    ++TheAhead.inFlight;
    return true;
}

// A batch queued goes to the kernel without a wait, so that it runs while the caller works.
void SubmitBatchQueued() {
    if (RingQueued() >= SubmitBatch && !Submitted(RingSubmit(false))) {
        LoseRing();
    }
}

bool QueueRead(Kind kind, AheadRequest& request, int fd) {
    const auto count = static_cast<unsigned>(request.count);
    return Queue([&] {
        return RingQueueRead(fd, request.buffer, count, request.offset,
                             TagOf(kind, request.serial, Operation::Read));
    });
}

// The reads asked of a file about to be closed fail, whatever the ring read: its number may be
// given to another file before they are taken.
void FailReadsOf(HostFile file) {
    for (AheadRequest& request : QueueOf(Kind::Offsets).requests) {
        if (request.serial != 0 && request.result.file == file) {
            request.read = true;
            request.result.read = -1;
        }
    }
}

// The files opened ahead hold descriptors. Where the process runs out of them, the ring's work
// stops, and every file opened ahead but the one wanted now is closed again, to be opened at its
// turn: reading ahead never makes an open fail that would not have failed without it.
void GiveBackDescriptors(const AheadRequest& wanted) {
    LoseRing();
    for (AheadRequest& request : QueueOf(Kind::Files).requests) {
        if (&request != &wanted && request.serial != 0 && request.result.file != NoHostFile) {
            FailReadsOf(request.result.file);
            close(static_cast<int>(request.result.file));
            request.result = HostAheadResult{};
            request.opened = false;
            request.read = false;
        }
    }
}

// What the ring opened is looked at before its first bytes, and its tail, are read through the
// ring. The tail is read only so, never plainly.
void Opened(AheadRequest& request, int fd) {
    if (fd < 0) {
        return;
    }
    request.opened = true;
    HostAheadResult& result = request.result;
    result.error = CheckOpened(fd, HostAccess::Read, result.info);
    if (result.error != 0) {
        return;
    }
    result.file = fd;
    request.withRing = QueueRead(Kind::Files, request, fd);
    if (request.withRing && request.tail != nullptr && result.info.size > request.count) {
        result.tailAt = result.info.size - request.tailCount;
        const auto count = static_cast<unsigned>(request.tailCount);
        request.tailWithRing = Queue([&] {
            return RingQueueRead(fd, request.tail, count, result.tailAt,
                                 TagOf(Kind::Files, request.serial, Operation::Tail));
        });
    }
}

void Completed(std::uint64_t tag, int result) {
    TheAhead.inFlight -= TheAhead.inFlight > 0 ? 1 : 0;
    const auto operation = static_cast<Operation>(tag & 3);
    if (operation == Operation::Close) {
        return;
    }
    AheadQueue& queue = QueueOf(static_cast<Kind>(tag >> 2 & 1));
    AheadRequest& request = queue.requests[(tag >> 3) % Capacity];
    if (request.serial != tag >> 3) { // dropped meanwhile
        if (operation == Operation::Open && result >= 0) {
            close(result);
        }
        return;
    }
    if (operation == Operation::Tail) {
        request.tailWithRing = false;
        request.result.tailRead = result >= 0 ? result : -1;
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

// Whether the ring still holds an operation of the request, once the completions there are taken
// (only then: those of other requests are left to come in a batch); false where the ring is lost
// meanwhile.
bool WithRing(const AheadRequest& request) {
    if (request.withRing || request.tailWithRing) {
        ReapCompletions();
    }
    return request.withRing || request.tailWithRing;
}

// Takes the oldest request of a queue to its end: completions are taken as they come, the ring is
// waited on only while it holds the request's operation, and what it left is done plainly.
HostAheadResult TakeOldest(AheadQueue& queue) {
    AheadRequest& request = queue.requests[(queue.nextSerial - queue.count) % Capacity];
    while (WithRing(request)) {
        if (!Submitted(RingSubmit(true))) {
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
        result.read = HostReadAt(result.file, request.buffer, request.count, request.offset);
    }
    request.serial = 0;
    --queue.count;
    return result;
}

// A new request at the end of a queue; null when the queue is full.
AheadRequest* NewRequest(AheadQueue& queue, std::uint8_t* buffer, std::size_t count) {
    if (queue.count == Capacity) {
        return nullptr;
    }
    AheadRequest& request = queue.requests[queue.nextSerial % Capacity];
    request = AheadRequest{};
    request.serial = queue.nextSerial++;
    request.buffer = buffer;
    request.count = count;
    ++queue.count;
    return &request;
}

} // namespace

bool HostAskAhead(const HostDirectory& directory, const std::string& name, std::uint8_t* buffer,
                  std::size_t count, std::uint8_t* tail, std::size_t tailCount) {
    AheadRequest* request = NewRequest(QueueOf(Kind::Files), buffer, count);
    if (request == nullptr) {
        return false;
    }
    request->place = PlaceOf(directory, name);
    request->tail = tailCount > 0 && tailCount <= count ? tail : nullptr;
    request->tailCount = tailCount;
    // The ring walks a whole path as the kernel does, links and all: only a name in a held
    // directory is opened through it, and a path is opened plainly, by the rule for links.
    if (directory.handle >= 0 && RingReady()) {
        request->withRing = Queue([&] {
            return RingQueueOpenAt(request->place.directory, request->place.name.c_str(),
                                   OpenFlags(HostAccess::Read, false),
                                   TagOf(Kind::Files, request->serial, Operation::Open));
        });
        SubmitBatchQueued();
    }
    return true;
}

// Takes the completions there are, without a wait.
bool HostPeekAhead(std::size_t index, HostAheadResult& result) {
    AheadQueue& queue = QueueOf(Kind::Files);
    if (index >= queue.count || !TheAhead.ringUsable) {
        return false;
    }
    AheadRequest& request = queue.requests[(queue.nextSerial - queue.count + index) % Capacity];
    ReapCompletions();
    if (request.withRing || request.tailWithRing || !request.opened || request.result.error != 0 ||
        request.result.tailRead <= 0) {
        return false;
    }
    result = request.result;
    return true;
}

HostAheadResult HostTakeAhead() {
    return TakeOldest(QueueOf(Kind::Files));
}

void HostDropAhead() {
    AheadState& state = TheAhead;
    AheadQueue& files = QueueOf(Kind::Files);
    for (AheadRequest& request : files.requests) {
        if (request.serial != 0 && request.result.file != NoHostFile) {
            close(static_cast<int>(request.result.file));
        }
        request.serial = 0;
    }
    files.count = 0;
    // The buffers are the caller's again only once nothing in flight can still write them.
    while (state.ringUsable && state.inFlight > 0) {
        if (!Submitted(RingSubmit(true))) {
            LoseRing();
        }
        ReapCompletions();
    }
}

bool HostAskReadAt(HostFile file, std::uint8_t* buffer, std::size_t count, std::uint64_t offset) {
    AheadRequest* request = NewRequest(QueueOf(Kind::Offsets), buffer, count);
    if (request == nullptr) {
        return false;
    }
    request->opened = true; // the caller's file, never closed here
    request->result.file = file;
    request->offset = offset;
    request->withRing = RingReady() && QueueRead(Kind::Offsets, *request, static_cast<int>(file));
    return true;
}

long HostTakeReadAt() {
    return TakeOldest(QueueOf(Kind::Offsets)).read;
}

void HostDropReadsAt() {
    AheadQueue& offsets = QueueOf(Kind::Offsets);
    for (; offsets.count > 0; --offsets.count) {
        AheadRequest& request = offsets.requests[(offsets.nextSerial - offsets.count) % Capacity];
        while (WithRing(request)) {
            if (!Submitted(RingSubmit(true))) {
                LoseRing();
            }
        }
        request.serial = 0;
    }
}

bool CloseAhead(int fd) {
    if (!TheAhead.ringUsable ||
        !Queue([&] { return RingQueueClose(fd, TagOf(Kind::Files, 0, Operation::Close)); })) {
        return false;
    }
    TheAhead.closesQueued.push_back(fd);
    SubmitBatchQueued();
    return true;
}

void HostAllowRing(bool allowed) {
    HostDropAhead();
    HostDropReadsAt();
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
