#include "host/HostClock.h"
#include "host/HostProcess.h"
#include "host/Process.h"
#include "host/Terminal.h"
#include "run/RunFlow.h"

int main(int argc, char** argv) {
    korvane::TerminalStart(); // first: before anything is opened
    // The time zone, while the descriptors are free to read it with: later the run's archives may
    // hold every one, and a zone not read would give every stamp the wrong moment.
    korvane::HostResetClock();
    korvane::SetHostArguments(korvane::HostCommandArguments(argc, argv));
    korvane::RunFlow();
    return 0;
}
