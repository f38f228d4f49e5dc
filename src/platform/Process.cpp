#include "platform/Process.h"

#include "platform/Terminal.h"

#include <cstdlib>

namespace korvane {

namespace {

std::vector<ByteString>& Arguments() {
    static std::vector<ByteString> arguments;
    return arguments;
}

struct Termination {
    bool captured = false;
    int code = 0;
};

Termination& TerminationState() {
    static Termination state;
    return state;
}

} // namespace

void SetHostArguments(int argc, const char* const* argv) {
    std::vector<ByteString> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.emplace_back(argv[i]);
    }
    SetHostArguments(std::move(arguments));
}

void SetHostArguments(std::vector<ByteString> arguments) {
    Arguments() = std::move(arguments);
}

const std::vector<ByteString>& HostArguments() {
    return Arguments();
}

void TerminateProcess(int code) {
    TerminalFinish();
    Termination& state = TerminationState();
    state.code = code & 0xFF;
    if (!state.captured) {
        std::exit(state.code);
    }
}

void CaptureTermination(bool capture) {
    TerminationState() = Termination{capture, 0};
}

bool TerminationCaptured() {
    return TerminationState().captured;
}

int CapturedExitCode() {
    return TerminationState().code;
}

} // namespace korvane
