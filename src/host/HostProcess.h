// The host's side of the process: the arguments it was started with, and its end.
#pragma once

#include "support/ByteString.h"

#include <vector>

namespace korvane {

// The arguments that follow the program's name, as the host hands them to main.
std::vector<ByteString> HostCommandArguments(int argc, const char* const* argv);

// Ends the process with the exit code.
[[noreturn]] void HostExitProcess(int code);

} // namespace korvane
