// The program's main procedure: start-up, banner, command line, choice of jobs, endings.
#pragma once

#include "support/ByteString.h"

namespace korvane {

// Runs the whole program; every path ends by showing the cursor and ending the process with the
// exit code.
void RunFlow();

// The stretches of the run, in the order RunFlow takes them.
// Start-up: exit code 0, cursor hidden, the arguments looked at, CommandLine read and
// upper-cased, and its options found. The banner follows, but for a request of the version
// alone.
void StartRun();
// Cuts FileSpec from CommandLine and settles DoRedate and DoTest.
void ChooseJobs();
// Settles FileSpec, DoRedate and DoTest for one file specification, already cut and
// upper-cased; the options are those StartRun found in the whole CommandLine.
void ChooseJobsFor(const ByteString& fileSpec);
// The file name a text gives: everything before its first option, without its quotes and its
// outer blanks.
ByteString FileSpecOf(const ByteString& text);

// The no-action line, then the usage lines and the bell.
void ShowNoAction();

} // namespace korvane
