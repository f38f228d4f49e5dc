// The program's main procedure: start-up, banner, command line, choice of jobs, endings.
#pragma once

namespace korvane {

// Runs the whole program; every path ends in FinishRun.
void RunFlow();
void ShowNoAction();
void ShowUsage();
// Shows the cursor again and ends the process with the exit code.
void FinishRun();

} // namespace korvane
