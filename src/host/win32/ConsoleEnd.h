// The last thing a run does to a console on Windows.
#pragma once

namespace korvane {

// Gives the console back as the run found it (its mode, its colours, a visible cursor) and
// takes no more control events: from here on the process ends as it is already ending. Safe on
// any thread, while the run's own thread stands still.
void LeaveConsole();

} // namespace korvane
