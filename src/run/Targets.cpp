#include "run/Targets.h"

namespace korvane {

// Placeholder until target processing lands.
void ComputeCurrentPath() {}
void ProcessTargets() {}

} // namespace korvane
