// The ring over Debian's liburing.
#include "host/linux/ring/IoRing.h"

#include <algorithm>
#include <cerrno>
#include <liburing.h>
#include <pthread.h>

namespace korvane {

namespace {

struct RingState {
    bool open = false;
    bool forkHandled = false;
    unsigned queued = 0;
    io_uring ring{};
};

RingState& Ring() {
    static RingState state;
    return state;
}

// A child made by fork shares the parent's ring; it must leave it alone and open its own.
void ForgetRingInChild() {
    Ring().open = false;
    Ring().queued = 0;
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

io_uring_sqe* NextEntry() {
    RingState& state = Ring();
    io_uring_sqe* entry = state.open ? io_uring_get_sqe(&state.ring) : nullptr;
    state.queued += entry != nullptr ? 1 : 0;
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
    RingState& state = Ring();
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
    state.queued = 0;
    if (!state.forkHandled) {
        state.forkHandled = pthread_atfork(nullptr, nullptr, ForgetRingInChild) == 0;
    }
    return true;
}

void RingClose() {
    RingState& state = Ring();
    if (state.open) {
        io_uring_queue_exit(&state.ring);
    }
    state.open = false;
    state.queued = 0;
}

bool RingQueueOpenAt(int directory, const char* name, int flags, std::uint64_t tag) {
    io_uring_sqe* entry = NextEntry();
    if (entry == nullptr) {
        return false;
    }
    io_uring_prep_openat(entry, directory, name, flags, 0);
    io_uring_sqe_set_data64(entry, tag);
    return true;
}

bool RingQueueRead(int fd, void* buffer, unsigned count, std::uint64_t offset, std::uint64_t tag) {
    io_uring_sqe* entry = NextEntry();
    if (entry == nullptr) {
        return false;
    }
    io_uring_prep_read(entry, fd, buffer, count, offset);
    io_uring_sqe_set_data64(entry, tag);
    return true;
}

bool RingQueueClose(int fd, std::uint64_t tag) {
    io_uring_sqe* entry = NextEntry();
    if (entry == nullptr) {
        return false;
    }
    io_uring_prep_close(entry, fd);
    io_uring_sqe_set_data64(entry, tag);
    return true;
}

unsigned RingQueued() {
    return Ring().queued;
}

bool RingSubmit(bool wait) {
    RingState& state = Ring();
    if (!state.open) {
        return false;
    }
    int submitted = 0;
    do {
        submitted = wait ? io_uring_submit_and_wait(&state.ring, 1) : io_uring_submit(&state.ring);
    } while (submitted == -EINTR);
    if (submitted < 0) {
        return false;
    }
    state.queued = 0;
    return true;
}

unsigned RingCompletions(RingDone* done, unsigned most) {
    RingState& state = Ring();
    if (!state.open) {
        return 0;
    }
    constexpr unsigned Batch = 32;
    io_uring_cqe* completions[Batch];
    const unsigned taken = io_uring_peek_batch_cqe(&state.ring, completions, std::min(most, Batch));
    for (unsigned i = 0; i < taken; ++i) {
        done[i] = RingDone{io_uring_cqe_get_data64(completions[i]), completions[i]->res};
    }
    io_uring_cq_advance(&state.ring, taken);
    return taken;
}

bool RingWaitCompletion(std::uint64_t& tag, int& result) {
    RingState& state = Ring();
    io_uring_cqe* completion = nullptr;
    if (!state.open) {
        return false;
    }
    int error = 0;
    do {
        error = io_uring_wait_cqe(&state.ring, &completion);
    } while (error == -EINTR);
    if (error != 0) {
        return false;
    }
    tag = io_uring_cqe_get_data64(completion);
    result = completion->res;
    io_uring_cqe_seen(&state.ring, completion);
    return true;
}

} // namespace korvane
