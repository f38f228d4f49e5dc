// The terminal on Windows: the standard output the process was started with, as a console that
// takes virtual-terminal sequences, as a console written through its own attribute and cursor
// calls, or as a file or pipe; and the console's control events (Ctrl+C, Ctrl+Break, the window
// closed, the session ending), each of which ends the run.
#include "host/HostConsole.h"

#include "host/win32/ConsoleEnd.h"
#include "host/win32/ConsoleWrite.h"

#include <atomic>
#include <windows.h>

namespace korvane {

namespace {

enum class OutputIs { Nothing, File, Console };

// Set at start-up, before any control event is taken, and only read afterwards but for leaving.
struct ConsoleState {
    HANDLE output = nullptr; // the process's own copy of standard output as it was at start-up
    OutputIs is = OutputIs::Nothing;
    DWORD modeBefore = 0;
    CONSOLE_CURSOR_INFO cursorBefore{25, TRUE};
    ConsoleWriter writer;
    HANDLE runThread = nullptr;
    DWORD runThreadId = 0;
    bool handlerSet = false;
    // The run is ending of its own accord: control events change nothing any more.
    std::atomic<bool> leaving{false};
    // Control events come on threads of their own, possibly two at once: one is handled at a
    // time.
    SRWLOCK handlerTurn = SRWLOCK_INIT;
};

ConsoleState TheConsole;

// A copy that no file the run opens can ever share a handle value with; none when the process
// was started without standard output, or with a handle that is not open.
HANDLE OwnCopyOfOutput() {
    const HANDLE given = GetStdHandle(STD_OUTPUT_HANDLE);
    HANDLE copy = nullptr;
    if (given == nullptr || given == INVALID_HANDLE_VALUE ||
        !DuplicateHandle(GetCurrentProcess(), given, GetCurrentProcess(), &copy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
        return nullptr;
    }
    return copy;
}

// A console takes virtual-terminal sequences if it lets that mode be switched on; newline and
// bell work as on a terminal in either case.
OutputIs TakeConsole(ConsoleState& console) {
    DWORD mode = 0;
    if (!GetConsoleMode(console.output, &mode)) {
        return OutputIs::File;
    }
    console.modeBefore = mode;
    CONSOLE_CURSOR_INFO cursor{};
    if (GetConsoleCursorInfo(console.output, &cursor)) {
        console.cursorBefore = cursor;
    }
    const bool takesSequences = SetConsoleMode(
        console.output, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    if (!takesSequences) {
        SetConsoleMode(console.output, mode | ENABLE_PROCESSED_OUTPUT);
    }
    CONSOLE_SCREEN_BUFFER_INFO screen{};
    const WORD plain =
        GetConsoleScreenBufferInfo(console.output, &screen) ? screen.wAttributes : WORD{0x07};
    console.writer =
        StartConsoleWriter(console.output, takesSequences, plain, console.cursorBefore.dwSize);
    return OutputIs::Console;
}

bool EndsTheRun(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        return true;
    default:
        return false;
    }
}

// The run's thread stands still while the request is handled, as a signal would hold it; the
// handler waits until it has really stopped, which SuspendThread alone does not promise.
void EndTheRun(DWORD event) {
    if (GetCurrentThreadId() == TheConsole.runThreadId) {
        if (!TheConsole.leaving) {
            RunMustEnd(static_cast<int>(event));
        }
        return;
    }
    if (SuspendThread(TheConsole.runThread) == static_cast<DWORD>(-1)) {
        return; // the run has ended already
    }
    CONTEXT context{};
    context.ContextFlags = CONTEXT_CONTROL;
    GetThreadContext(TheConsole.runThread, &context);
    if (!TheConsole.leaving) {
        RunMustEnd(static_cast<int>(event));
    }
    ResumeThread(TheConsole.runThread);
}

BOOL WINAPI ControlEvent(DWORD event) {
    if (!EndsTheRun(event)) {
        return FALSE;
    }
    AcquireSRWLockExclusive(&TheConsole.handlerTurn);
    EndTheRun(event);
    ReleaseSRWLockExclusive(&TheConsole.handlerTurn);
    // After the window is closed or the session ends, the system ends the process as soon as
    // this returns: wait for the run to end itself, once the step it holds is done.
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
        WaitForSingleObject(TheConsole.runThread, INFINITE);
    }
    return TRUE;
}

} // namespace

HostOutputKind HostConsoleStart() {
    if (TheConsole.output != nullptr) {
        CloseHandle(TheConsole.output);
    }
    // First, before anything opened can take the value of a standard output that was not open.
    TheConsole.output = OwnCopyOfOutput();
    if (TheConsole.runThread == nullptr) {
        TheConsole.runThread = OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | SYNCHRONIZE,
                                          FALSE, GetCurrentThreadId());
        TheConsole.runThreadId = GetCurrentThreadId();
    }
    TheConsole.is = TheConsole.output == nullptr ? OutputIs::Nothing : TakeConsole(TheConsole);
    TheConsole.leaving = false;
    HostOutputKind kind{};
    kind.terminal = TheConsole.is == OutputIs::Console;
    kind.sequences = kind.terminal; // a console that takes none gets their effect
    wchar_t noColour[2];
    kind.colours = GetEnvironmentVariableW(L"NO_COLOR", noColour, 2) == 0;
    kind.utf8 = true; // a console shows every character; files and pipes get UTF-8 as on Linux
    if (!TheConsole.handlerSet) {
        TheConsole.handlerSet = SetConsoleCtrlHandler(ControlEvent, TRUE) != 0;
    }
    return kind;
}

bool HostConsoleWrite(const char* bytes, std::size_t length) {
    switch (TheConsole.is) {
    case OutputIs::Nothing:
        return false;
    case OutputIs::Console:
        return WriteToConsole(TheConsole.writer, bytes, length);
    case OutputIs::File:
        break;
    }
    while (length > 0) {
        DWORD written = 0;
        const DWORD asked = length > 0x10000000 ? 0x10000000 : static_cast<DWORD>(length);
        if (!WriteFile(TheConsole.output, bytes, asked, &written, nullptr) || written == 0) {
            return false;
        }
        bytes += written;
        length -= written;
    }
    return true;
}

void LeaveConsole() {
    TheConsole.leaving = true;
    if (TheConsole.is != OutputIs::Console) {
        return;
    }
    if (!TheConsole.writer.takesSequences) {
        SetConsoleTextAttribute(TheConsole.output, TheConsole.writer.plain);
    }
    SetConsoleMode(TheConsole.output, TheConsole.modeBefore);
    CONSOLE_CURSOR_INFO shown = TheConsole.cursorBefore;
    shown.bVisible = TRUE;
    SetConsoleCursorInfo(TheConsole.output, &shown);
}

// As the system's own handler of Ctrl+C ends a process: with STATUS_CONTROL_C_EXIT. Nothing of
// the C runtime runs on the way out, as the run's thread may be standing still inside it.
void HostEndProcess(int) {
    LeaveConsole();
    ::TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    ::ExitProcess(STATUS_CONTROL_C_EXIT); // only if the system refused the first
}

} // namespace korvane
