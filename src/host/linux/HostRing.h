// For tests of the Linux host: whether reading ahead may use io_uring. It does wherever the build
// has liburing and the host allows it; tests turn it off to run the plain way too.
#pragma once

namespace korvane {

// Drops what is read ahead; later requests use the ring only when allowed.
void HostAllowRing(bool allowed);
// Whether reading ahead goes through the ring now.
bool HostRingInUse();
// Whether a request ahead has set the ring up since reading ahead was last allowed or refused it.
bool HostRingSetUp();
// Whether the build has the ring at all.
bool HostRingInBuild();

} // namespace korvane
