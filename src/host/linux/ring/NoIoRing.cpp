// The ring of a build without liburing: it never opens, and the host reads the plain way.
#include "host/linux/ring/IoRing.h"

namespace korvane {

bool RingInBuild() {
    return false;
}

bool RingOpen(unsigned) {
    return false;
}

void RingClose() {}

bool RingQueueOpenAt(int, const char*, int, std::uint64_t) {
    return false;
}

bool RingQueueRead(int, void*, unsigned, std::uint64_t, std::uint64_t) {
    return false;
}

bool RingQueueClose(int, std::uint64_t) {
    return false;
}

unsigned RingQueued() {
    return 0;
}

bool RingSubmit(bool) {
    return false;
}

bool RingTake(std::uint64_t&, int&) {
    return false;
}

} // namespace korvane
