#include "platform/Process.h"
#include "platform/Terminal.h"
#include "run/RunFlow.h"

int main(int argc, char** argv) {
    korvane::SetHostArguments(argc, argv);
    korvane::TerminalStart();
    korvane::RunFlow();
    return 0;
}
