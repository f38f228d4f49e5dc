// The host's side of the terminal: the output the process was given, what kind of output it is,
// and how a request from outside to end the run (the interrupt key, a termination request, a
// hang-up) reaches the run. Each host implements the first part in its own folder; the terminal
// and the process implement the second, which the host calls.
#pragma once

#include <cstddef>

namespace korvane {

// What the output given at start-up is, as the host finds it.
struct HostOutputKind {
    bool terminal;  // a terminal the user watches: lines go out at once and the bell sounds
    bool sequences; // it takes cursor and colour control sequences
    bool colours;   // the user has not asked for output without colour
    bool utf8;      // its character set is UTF-8; otherwise only ASCII shows as it should
};

// The first step of a run, before anything is opened: standard input, output and error that the
// process was started without are opened on the null device, so no file the run opens can take
// one of their numbers; the output is taken as it is now; and from here on every request to end
// the run is passed to RunMustEnd. An output that was missing at start-up is written nowhere.
HostOutputKind HostConsoleStart();

// Writes the bytes to the output taken at start-up, and to nothing else, retrying until all are
// written or the output fails (false). Safe while a request to end the run is being handled.
bool HostConsoleWrite(const char* bytes, std::size_t length);

// Ends the process as the request numbered reason (the host's own number, as passed to
// RunMustEnd) asks: a signal ends it by that signal's own action, so its parent sees the signal.
[[noreturn]] void HostEndProcess(int reason);

// Called by the host when a request to end the run arrives, while the run's own thread stands
// still where it is: a POSIX signal handler interrupts it; a host that takes requests on a
// thread of its own suspends the run's thread first, and resumes it when the call returns.
// Ends the process at once, unless endings are held (Process.h): then it records the request
// and returns, and the run ends the process itself when the hold ends.
void RunMustEnd(int reason);

// Called by the host when the run is stopped from the terminal, and when it goes on: while it
// is stopped, the shell has the cursor. Safe at the same moments as RunMustEnd.
void TerminalStopping();
void TerminalGoingOn();

} // namespace korvane
