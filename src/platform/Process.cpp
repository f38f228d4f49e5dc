#include "platform/Process.h"

#include "platform/HostConsole.h"
#include "platform/HostProcess.h"
#include "platform/Terminal.h"

#include <atomic>

namespace korvane {

namespace {

std::vector<ByteString>& Arguments() {
    static std::vector<ByteString> arguments;
    return arguments;
}

struct Termination {
    bool captured = false;
    int code = 0;
};

Termination& TerminationState() {
    static Termination state;
    return state;
}

// Read and written by the host's handler of requests to end the run, which interrupts the run
// wherever it is: a signal handler on the run's own thread, or a handler on a thread of its own
// while the run's thread is suspended. Lock-free atomics serve both: they are safe in a signal
// handler, and whatever the run wrote before leaving its last hold is seen by another thread
// that finds no hold.
using EndingFlag = std::atomic<int>;
static_assert(EndingFlag::is_always_lock_free);
EndingFlag Holds = 0;     // endings held, counted for nesting
EndingFlag Asked = 0;     // a request came while they were held
EndingFlag AskedFor = 0;  // the host's number of the first one
EndingFlag Ending = 0;    // the process is being ended
EndingFlag EndedFor = -1; // what a captured ending was asked for

// Shows what the run has not yet shown, gives the terminal back, and ends the process as the
// request asks.
void EndRunNow(int reason) {
    Ending = 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    TerminalEndRun();
    if (TerminationState().captured) {
        EndedFor = reason;
        return;
    }
    HostEndProcess(reason);
}

} // namespace

void SetHostArguments(int argc, const char* const* argv) {
    SetHostArguments(HostCommandArguments(argc, argv));
}

void SetHostArguments(std::vector<ByteString> arguments) {
    Arguments() = std::move(arguments);
}

const std::vector<ByteString>& HostArguments() {
    return Arguments();
}

void TerminateProcess(int code) {
    HoldEndings();
    TerminalFinish();
    ReleaseEndings();
    Termination& state = TerminationState();
    state.code = code & 0xFF;
    if (!state.captured) {
        HostExitProcess(state.code);
    }
}

void CaptureTermination(bool capture) {
    TerminationState() = Termination{capture, 0};
    Holds = 0;
    Asked = 0;
    Ending = 0;
    EndedFor = -1;
}

bool TerminationCaptured() {
    return TerminationState().captured;
}

int CapturedExitCode() {
    return TerminationState().code;
}

int CapturedEndingReason() {
    return EndedFor;
}

// The fences keep the compiler from moving the held step's own stores out of the hold.
void HoldEndings() {
    Holds.fetch_add(1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

void ReleaseEndings() {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    Holds.fetch_sub(1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (Holds == 0 && Asked != 0 && Ending == 0) {
        EndRunNow(AskedFor);
    }
}

void RunMustEnd(int reason) {
    if (Ending != 0) {
        return; // the first request is being carried out
    }
    if (Holds > 0) {
        if (Asked == 0) {
            AskedFor = reason;
            Asked = 1;
        }
        return;
    }
    EndRunNow(reason);
}

} // namespace korvane
