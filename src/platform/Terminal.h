// How the cell screen reaches the user's terminal: finished rows are written to standard output
// as UTF-8, with colours and cursor control when it is a terminal and plain lines otherwise.
#pragma once

#include <cstdint>
#include <string>

namespace korvane {

// Starts presenting: decides between terminal and plain output, and makes sure the cursor is
// shown again however the process ends (signals included).
void TerminalStart();
// Writes what rows 24 and 25 still hold, shows the cursor, flushes. Called once at the end.
void TerminalFinish();
// For tests: send output to a string instead of standard output.
void TerminalCaptureOutput(bool asTerminal);
std::string TerminalCapturedText();

} // namespace korvane
