// The process as the host gives it: its arguments, and its end with an exit code or at a
// request from outside.
#pragma once

#include "support/ByteString.h"

#include <vector>

namespace korvane {

// Keeps the arguments that follow the program's name, one ByteString each.
void SetHostArguments(std::vector<ByteString> arguments);
const std::vector<ByteString>& HostArguments();

// Ends the process with the low 8 bits of code, after the terminal has shown what the screen
// still holds. When termination is captured (tests run a whole program flow in-process), the
// code is recorded and the call returns instead.
void TerminateProcess(int code);
void CaptureTermination(bool capture);
bool TerminationCaptured();
int CapturedExitCode();

// A request from outside to end the run (the interrupt key, a termination request, a hang-up)
// waits while endings are held, and is carried out when the last hold ends; so a step that must
// not be cut in two, such as setting a stamp and reporting it, is done inside a hold. Holds
// nest and cost no call to the host.
void HoldEndings();
void ReleaseEndings();
// With termination captured, an ending is recorded instead of carried out: the host's number
// of the request, or -1 for none.
int CapturedEndingReason();

// No arguments, termination not captured, no ending held or asked: the process as it starts.
void ResetProcess();

} // namespace korvane
