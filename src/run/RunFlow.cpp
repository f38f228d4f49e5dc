#include "run/RunFlow.h"

#include "platform/Process.h"
#include "run/RunState.h"

namespace korvane {

// Placeholder until the run flow lands.
void RunFlow() { FinishRun(); }
void ShowNoAction() {}
void ShowUsage() {}
void FinishRun() { TerminateProcess(Run.ExitCode); }

} // namespace korvane
