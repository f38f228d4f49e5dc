/*
 * Defines the shared run record and resets it by whole-record assignment.
 */
#include "run/RunState.h"

namespace korvane {

RunState Run;

void ResetRunState() {
    Run = RunState{};
}

void SetExitCode(int code) {
    Run.ExitCode = code;
}

} // namespace korvane
