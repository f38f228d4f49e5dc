// How the cell screen reaches the user's terminal: finished rows are written to standard output
// as UTF-8, with colours and cursor control when it is a terminal and plain lines otherwise.
#pragma once

#include <cstdint>
#include <string>

namespace korvane {

// Starts presenting: decides between terminal and plain output, and makes sure the cursor is
// shown again however the process ends (signals included). Until it is called, or output is
// captured, nothing is written anywhere.
void TerminalStart();
// Writes what rows 24 and 25 still hold, shows the cursor, flushes. Called once at the end.
void TerminalFinish();
// For tests: send output to a string instead of standard output, as a terminal would get it
// (asTerminal) or as a file would. Starts a fresh capture, as for a new run.
void TerminalCaptureOutput(bool asTerminal);
std::string TerminalCapturedText();
// Forgets how far the screen of the run's start has scrolled and that the cursor was hidden,
// as at the start of a run. The display calls it when it is reset.
void ResetTerminal();

// Told by the display.
void TerminalScreenScrolled(int lines); // the whole page shown moved up by lines rows
void TerminalCursorVisible(bool visible);
void TerminalBell();

} // namespace korvane
