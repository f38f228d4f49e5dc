// The process as the host gives it: its arguments, and its end with an exit code.
#pragma once

#include "support/ByteString.h"

#include <vector>

namespace korvane {

// Keeps the arguments that follow the program's name, one ByteString each.
void SetHostArguments(int argc, const char* const* argv);
void SetHostArguments(std::vector<ByteString> arguments);
const std::vector<ByteString>& HostArguments();

// Ends the process with the low 8 bits of code, after the terminal has shown what the screen
// still holds. When termination is captured (tests run a whole program flow in-process), the
// code is recorded and the call returns instead.
void TerminateProcess(int code);
void CaptureTermination(bool capture);
bool TerminationCaptured();
int CapturedExitCode();

} // namespace korvane
