#include "dos/DosClock.h"
#include "host/HostProcess.h"
#include "host/Process.h"
#include "host/Terminal.h"
#include "run/RunFlow.h"

int main(int argc, char** argv) {
    korvane::TerminalStart(); // first: before anything is opened
    korvane::LoadTimeZone();  // while the descriptors are free to read it with
    korvane::SetHostArguments(korvane::HostCommandArguments(argc, argv));
    korvane::RunFlow();
    return 0;
}
