#include "run/ProgramReset.h"

#include "archive/ArchiveReader.h"
#include "console/Console.h"
#include "dos/Dos.h"
#include "dos/Files.h"
#include "host/Process.h"
#include "host/Terminal.h"
#include "run/RunState.h"

namespace korvane {

// The users of a module come before it: what they still hold of it is let go while it is whole.
void ResetProgram() {
    ResetRunState();
    ResetArchiveReader();
    ResetFileServices();
    ResetConsole();
    ResetTerminal();
    ResetProcess();
    ResetDos();
}

} // namespace korvane
