// The Linux host's io_uring, for reading ahead: operations are queued, submitted together with
// one system call, and complete in any order, each telling its tag. The build gives either the
// implementation over liburing or one that never opens a ring.
#pragma once

#include <cstdint>

namespace korvane {

// Whether the build has io_uring.
bool RingInBuild();
// Opens the ring; false where io_uring is missing from the build, or the host refuses it.
bool RingOpen(unsigned entries);
void RingClose();

// Queue an operation; false when the queue is full (submit first).
bool RingQueueOpenAt(int directory, const char* name, int flags, std::uint64_t tag);
bool RingQueueRead(int fd, void* buffer, unsigned count, std::uint64_t offset, std::uint64_t tag);
bool RingQueueClose(int fd, std::uint64_t tag);
// Operations queued and not yet submitted.
unsigned RingQueued();

// Submits what is queued, and when asked waits until a completion is there; false when the host
// refused.
bool RingSubmit(bool wait);
// Takes a completion that is there, without a system call: its tag and its result (a count, a
// descriptor, or a negated error number). False when none is there.
bool RingTake(std::uint64_t& tag, int& result);

} // namespace korvane
