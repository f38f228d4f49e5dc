/*
 * Collects the program's arguments and ends the process.
 */
#include "host/HostProcess.h"

#include <cstdlib>

namespace korvane {

std::vector<ByteString> HostCommandArguments(int argc, const char* const* argv) {
    std::vector<ByteString> arguments;
    // Index 0 is the program's name; argc below 2 gives an empty list.
    for (int i = 1; i < argc; ++i) {
        arguments.emplace_back(argv[i]);
    }
    return arguments;
}

void HostExitProcess(int code) {
    std::exit(code);
}

} // namespace korvane
