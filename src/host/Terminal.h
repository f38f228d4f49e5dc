// How the rows the console hands over (host/ScreenSink.h) reach the user's terminal: each is
// written to the output as UTF-8, with colours and cursor control when it is a terminal that
// takes them and as a plain line otherwise.
#pragma once

#include "host/HostConsole.h"

#include <string>

namespace korvane {

// Starts presenting, as the first step of a run: takes the output from the host, decides how
// rows are written to it, and makes sure the terminal gets its cursor back however the run
// ends. Until it is called, or output is captured, nothing is written anywhere.
void TerminalStart();
// Writes what the last rows handed over still hold, shows the cursor, flushes. Called once at
// the end.
void TerminalFinish();
// The last step of a run ended from outside: writes what the run has shown and not yet written
// (the last rows included, unless the run had finished), then gives the terminal its colours
// and cursor back. Safe whenever endings are not held.
void TerminalEndRun();
// For tests: send output to a string instead of the host's output, as a terminal would get it
// (asTerminal) or as a file would, or as an output of the given kind. Starts a fresh capture,
// as for a new run.
void TerminalCaptureOutput(bool asTerminal);
void TerminalCaptureOutput(const HostOutputKind& kind);
std::string TerminalCapturedText();
// The terminal as the program starts: output going nowhere, nothing pending or captured, no row
// handed over, the cursor as found.
void ResetTerminal();

} // namespace korvane
