#include "host/Process.h"

#include "host/HostConsole.h"
#include "host/HostProcess.h"
#include "host/Terminal.h"

#include <atomic>

namespace korvane {

namespace {

// Read and written by the host's handler of requests to end the run, which interrupts the run
// wherever it is: a signal handler on the run's own thread, or a handler on a thread of its own
// while the run's thread is suspended. Lock-free atomics serve both: they are safe in a signal
// handler, and whatever the run wrote before leaving its last hold is seen by another thread
// that finds no hold.
using EndingFlag = std::atomic<int>;
static_assert(EndingFlag::is_always_lock_free);

struct ProcessState {
    std::vector<ByteString> arguments;
    bool captured = false;    // the end is recorded instead of carried out
    int code = 0;             // the exit code recorded
    EndingFlag holds = 0;     // endings held, counted for nesting
    EndingFlag asked = 0;     // a request came while they were held
    EndingFlag askedFor = 0;  // the host's number of the first one
    EndingFlag ending = 0;    // the process is being ended
    EndingFlag endedFor = -1; // what a captured ending was asked for
};

// Made before the program runs: a request to end it may come at any time.
constinit ProcessState TheProcess{};

// Shows what the run has not yet shown, gives the terminal back, and ends the process as the
// request asks.
void EndRunNow(int reason) {
    TheProcess.ending = 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    TerminalEndRun();
    if (TheProcess.captured) {
        TheProcess.endedFor = reason;
        return;
    }
    HostEndProcess(reason);
}

} // namespace

void SetHostArguments(std::vector<ByteString> arguments) {
    TheProcess.arguments = std::move(arguments);
}

const std::vector<ByteString>& HostArguments() {
    return TheProcess.arguments;
}

void TerminateProcess(int code) {
    HoldEndings();
    TerminalFinish();
    ReleaseEndings();
    TheProcess.code = code & 0xFF;
    if (!TheProcess.captured) {
        HostExitProcess(TheProcess.code);
    }
}

void CaptureTermination(bool capture) {
    TheProcess.captured = capture;
    TheProcess.code = 0;
    TheProcess.holds = 0;
    TheProcess.asked = 0;
    TheProcess.askedFor = 0;
    TheProcess.ending = 0;
    TheProcess.endedFor = -1;
}

bool TerminationCaptured() {
    return TheProcess.captured;
}

int CapturedExitCode() {
    return TheProcess.code;
}

void ResetProcess() {
    TheProcess.arguments.clear();
    CaptureTermination(false);
}

int CapturedEndingReason() {
    return TheProcess.endedFor;
}

// The fences keep the compiler from moving the held step's own stores out of the hold.
void HoldEndings() {
    TheProcess.holds.fetch_add(1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

void ReleaseEndings() {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    TheProcess.holds.fetch_sub(1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (TheProcess.holds == 0 && TheProcess.asked != 0 && TheProcess.ending == 0) {
        EndRunNow(TheProcess.askedFor);
    }
}

void RunMustEnd(int reason) {
    if (TheProcess.ending != 0) {
        return; // the first request is being carried out
    }
    if (TheProcess.holds > 0) {
        if (TheProcess.asked == 0) {
            TheProcess.askedFor = reason;
            TheProcess.asked = 1;
        }
        return;
    }
    EndRunNow(reason);
}

} // namespace korvane
