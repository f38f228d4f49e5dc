// One call that puts the whole program back as it starts, so a run made in-process begins clean.
#pragma once

namespace korvane {

// Rebuilds every module's record: the run, the jobs, the reader, the file services, the
// console, the terminal, the process and the DOS services. The program itself needs no call:
// each record starts so.
void ResetProgram();

} // namespace korvane
