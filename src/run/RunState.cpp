#include "run/RunState.h"

#include "redate/Redate.h"

namespace korvane {

RunState Run;

void ResetRunState() {
    Run = RunState{};
    ResetRedate();
}

void SetExitCode(int code) {
    Run.ExitCode = code;
}

} // namespace korvane
