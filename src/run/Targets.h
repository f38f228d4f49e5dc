// Target processing: the named file, or every match of a wildcard specification.
#pragma once

namespace korvane {

void ComputeCurrentPath();
void ProcessTargets();

} // namespace korvane
