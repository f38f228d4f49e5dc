// The floor of a wildcard redate with io_uring: the same work as floor.cpp, with the opens, the
// reads and the closes handed to the kernel in batches of 128 archives, one system call for each
// kind of batch, and the last-write time set on each descriptor between them. The first read
// takes 32 KiB; an archive whose walk needs more (a later local header, its size, the central
// directory) asks again in the next round, so the rounds of a batch go on as long as its
// longest walk. What korvane's read-ahead can at best come to on this host.
//
//   floor-ring FOLDER
#include "floor.h"

#include <fcntl.h>
#include <liburing.h>

namespace {

constexpr unsigned Batch = 128;

// Submits what is queued and takes count completions: each gives the result for its tag.
void Complete(io_uring& ring, unsigned count, int* results) {
    io_uring_submit_and_wait(&ring, count);
    for (unsigned taken = 0; taken < count; ++taken) {
        io_uring_cqe* completion = nullptr;
        if (io_uring_wait_cqe(&ring, &completion) != 0) {
            return;
        }
        if (results != nullptr) {
            results[io_uring_cqe_get_data64(completion)] = completion->res;
        }
        io_uring_cqe_seen(&ring, completion);
    }
}

// Queues the walk's ask on the ring, tagged with its place in the batch.
void Queue(io_uring& ring, int file, Walk& walk, struct statx& status, unsigned tag) {
    io_uring_sqe* entry = io_uring_get_sqe(&ring);
    if (walk.ask == Ask::Size) {
        io_uring_prep_statx(entry, file, "", AT_EMPTY_PATH, STATX_SIZE, &status);
    } else {
        io_uring_prep_read(entry, file, walk.into, static_cast<unsigned>(walk.length), walk.offset);
    }
    io_uring_sqe_set_data64(entry, tag);
}

// Answers every walk of the batch, a round at a time, until all are done.
void WalkAll(io_uring& ring, const int* files, Walk* walks, unsigned count) {
    static struct statx status[Batch];
    int got[Batch];
    for (;;) {
        unsigned asked = 0;
        for (unsigned i = 0; i < count; ++i) {
            if (walks[i].ask != Ask::Done) {
                Queue(ring, files[i], walks[i], status[i], i);
                ++asked;
            }
        }
        if (asked == 0) {
            return;
        }
        Complete(ring, asked, got);
        for (unsigned i = 0; i < count; ++i) {
            if (walks[i].ask == Ask::Size && got[i] == 0) {
                got[i] = static_cast<int>(status[i].stx_size);
            }
            if (walks[i].ask != Ask::Done) {
                Take(walks[i], got[i]);
            }
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    const char* folder = argc > 1 ? argv[1] : ".";
    DIR* listing = opendir(folder);
    io_uring ring{};
    if (listing == nullptr || io_uring_queue_init(Batch, &ring, 0) != 0) {
        std::perror(folder);
        return 1;
    }
    const std::vector<std::string> names = ZipNames(listing);
    const int directory = dirfd(listing);
    static Walk walks[Batch];
    int files[Batch];
    for (std::size_t first = 0; first < names.size(); first += Batch) {
        const auto count =
            static_cast<unsigned>(std::min<std::size_t>(Batch, names.size() - first));
        for (unsigned i = 0; i < count; ++i) {
            io_uring_sqe* entry = io_uring_get_sqe(&ring);
            io_uring_prep_openat(entry, directory, names[first + i].c_str(), O_RDONLY | O_CLOEXEC,
                                 0);
            io_uring_sqe_set_data64(entry, i);
        }
        Complete(ring, count, files);
        unsigned opened = 0;
        for (unsigned i = 0; i < count; ++i) {
            walks[i].ask = Ask::Done;
            if (files[i] >= 0) {
                Begin(walks[i], 32768);
                ++opened;
            }
        }
        WalkAll(ring, files, walks, count);
        for (unsigned i = 0; i < count; ++i) {
            if (files[i] >= 0) {
                Stamp(files[i], walks[i].newest);
                io_uring_prep_close(io_uring_get_sqe(&ring), files[i]);
            }
        }
        Complete(ring, opened, nullptr);
    }
    io_uring_queue_exit(&ring);
    closedir(listing);
    return 0;
}
