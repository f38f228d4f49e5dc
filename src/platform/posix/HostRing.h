// For tests of the POSIX host: whether reading ahead may use io_uring. It does wherever the build
// has liburing and the host allows it; tests turn it off to run the plain way too.
#pragma once

namespace korvane {

// Drops what is read ahead; later requests use the ring only when allowed, and the ring's own
// kernel thread only when that is allowed too.
void HostAllowRing(bool allowed, bool poller = true);
// Whether reading ahead goes through the ring now, and whether the ring has that thread.
bool HostRingInUse();
bool HostRingPolled();
// Whether the build has the ring at all.
bool HostRingInBuild();

} // namespace korvane
