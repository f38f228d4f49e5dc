// The ring over Debian's liburing.
#include "host/linux/ring/IoRing.h"

#include <cerrno>
#include <liburing.h>
#include <pthread.h>

namespace korvane {

namespace {

struct RingState {
    bool open = false;
    bool forkHandled = false;
    io_uring ring{};
};

RingState TheRing;

// A child made by fork shares the parent's ring; it must leave it alone and open its own.
void ForgetRingInChild() {
    TheRing.open = false;
}

// Whether the kernel knows the operations used: opens, reads and closes.
bool Supported(io_uring& ring) {
    io_uring_probe* probe = io_uring_get_probe_ring(&ring);
    if (probe == nullptr) {
        return false;
    }
    const bool supported = io_uring_opcode_supported(probe, IORING_OP_OPENAT) &&
                           io_uring_opcode_supported(probe, IORING_OP_READ) &&
                           io_uring_opcode_supported(probe, IORING_OP_CLOSE);
    io_uring_free_probe(probe);
    return supported;
}

io_uring_sqe* NextEntry(std::uint64_t tag) {
    io_uring_sqe* entry = TheRing.open ? io_uring_get_sqe(&TheRing.ring) : nullptr;
    if (entry != nullptr) {
        io_uring_sqe_set_data64(entry, tag);
    }
    return entry;
}

} // namespace

bool RingInBuild() {
    return true;
}

// Each submission carries out what it submits where it can, and hands to the kernel's workers
// only what would wait, such as a read from the disk. A kernel thread of the ring's own that
// takes what is queued costs a warm run more than it saves: it does the same work one file after
// the other, and the run waits on it.
bool RingOpen(unsigned entries) {
    RingState& state = TheRing;
    if (state.open) {
        return true;
    }
    if (io_uring_queue_init(entries, &state.ring, 0) != 0) {
        return false;
    }
    if (!Supported(state.ring)) {
        io_uring_queue_exit(&state.ring);
        return false;
    }
    state.open = true;
    if (!state.forkHandled) {
        state.forkHandled = pthread_atfork(nullptr, nullptr, ForgetRingInChild) == 0;
    }
    return true;
}

void RingClose() {
    if (TheRing.open) {
        io_uring_queue_exit(&TheRing.ring);
    }
    TheRing.open = false;
}

bool RingQueueOpenAt(int directory, const char* name, int flags, std::uint64_t tag) {
    io_uring_sqe* entry = NextEntry(tag);
    if (entry != nullptr) {
        io_uring_prep_openat(entry, directory, name, flags, 0);
    }
    return entry != nullptr;
}

bool RingQueueRead(int fd, void* buffer, unsigned count, std::uint64_t offset, std::uint64_t tag) {
    io_uring_sqe* entry = NextEntry(tag);
    if (entry != nullptr) {
        io_uring_prep_read(entry, fd, buffer, count, offset);
    }
    return entry != nullptr;
}

bool RingQueueClose(int fd, std::uint64_t tag) {
    io_uring_sqe* entry = NextEntry(tag);
    if (entry != nullptr) {
        io_uring_prep_close(entry, fd);
    }
    return entry != nullptr;
}

unsigned RingQueued() {
    return TheRing.open ? io_uring_sq_ready(&TheRing.ring) : 0;
}

bool RingSubmit(bool wait) {
    if (!TheRing.open) {
        return false;
    }
    int submitted = 0;
    do {
        submitted =
            wait ? io_uring_submit_and_wait(&TheRing.ring, 1) : io_uring_submit(&TheRing.ring);
    } while (submitted == -EINTR);
    return submitted >= 0;
}

bool RingTake(std::uint64_t& tag, int& result) {
    io_uring_cqe* completion = nullptr;
    if (!TheRing.open || io_uring_peek_cqe(&TheRing.ring, &completion) != 0) {
        return false;
    }
    tag = io_uring_cqe_get_data64(completion);
    result = completion->res;
    io_uring_cqe_seen(&TheRing.ring, completion);
    return true;
}

} // namespace korvane
