#include "platform/Terminal.h"

#include "platform/Cp437.h"
#include "platform/Video.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace korvane {

namespace {

constexpr int ScreenColumns = 80;
constexpr int LastRow = 25;
constexpr int MessageRow = 24; // nothing is ever written above it
constexpr std::uint8_t PlainAttribute = 0x07;
constexpr std::uint8_t ReverseAttribute = 0x70;
constexpr std::size_t PlainBufferLimit = 64 * 1024;

enum class Sink { Nowhere, StandardOutput, Capture };

struct TerminalState {
    Sink sink = Sink::Nowhere;
    bool asTerminal = false;
    std::string captured;
    long startScrolled = 0; // rows the screen of the run's start has moved up
    bool cursorHidden = false;
};

TerminalState& State() {
    static TerminalState state;
    return state;
}

// Read by the signal handler: the terminal's cursor is hidden and must be shown on the way out.
volatile std::sig_atomic_t CursorNeedsShowing = 0;

// Bytes not yet handed to standard output. A fixed block whose length is set only once its
// bytes are in place, so a signal handler can still write out what the run has reported.
char Pending[PlainBufferLimit];
volatile std::sig_atomic_t PendingLength = 0;

constexpr char ShowCursorSequence[] = "\x1b[?25h";
constexpr char HideCursorSequence[] = "\x1b[?25l";
// On the way out of an interrupted run: plain colours as well, in case a line was cut short.
constexpr char RestoreSequence[] = "\x1b[0m\x1b[?25h";

void WriteAll(const char* bytes, std::size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, bytes, length);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return; // standard output is gone; the run goes on without it
        }
        bytes += written;
        length -= static_cast<std::size_t>(written);
    }
}

void Flush() {
    WriteAll(Pending, static_cast<std::size_t>(PendingLength));
    PendingLength = 0;
}

void Append(const std::string& bytes) {
    if (static_cast<std::size_t>(PendingLength) + bytes.size() > PlainBufferLimit) {
        Flush();
    }
    if (bytes.size() > PlainBufferLimit) {
        WriteAll(bytes.data(), bytes.size());
        return;
    }
    std::copy(bytes.begin(), bytes.end(), Pending + PendingLength);
    PendingLength = static_cast<std::sig_atomic_t>(PendingLength + bytes.size());
}

// A terminal gets every piece at once, so it keeps up with the run; a file or pipe gets large
// blocks.
void Emit(const std::string& bytes) {
    TerminalState& s = State();
    if (s.sink == Sink::Capture) {
        s.captured += bytes;
    } else if (s.sink == Sink::StandardOutput) {
        Append(bytes);
        if (s.asTerminal) {
            Flush();
        }
    }
}

bool IsBlank(std::uint8_t character) {
    return character == 0x20 || character == 0x00 || character == 0xFF;
}

bool RowIsBlank(int row) {
    for (int column = 1; column <= ScreenColumns; ++column) {
        if (!IsBlank(ShownScreenCell(row, column).character)) {
            return false;
        }
    }
    return true;
}

// The PC's colour numbers in ANSI's order: black, blue, green, cyan, red, magenta, brown, grey.
constexpr int AnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string SelectGraphics(std::uint8_t attribute) {
    if (attribute == PlainAttribute) {
        return "\x1b[0m";
    }
    if (attribute == ReverseAttribute) {
        return "\x1b[0;7m";
    }
    const int foreground = ((attribute & 0x08) ? 90 : 30) + AnsiColour[attribute & 0x07];
    const int background = ((attribute & 0x80) ? 100 : 40) + AnsiColour[(attribute >> 4) & 0x07];
    return "\x1b[0;" + std::to_string(foreground) + ";" + std::to_string(background) + "m";
}

// One row as a line: blanks at its end are left out where they would look the same anyway.
std::string RowLine(int row) {
    const bool terminal = State().asTerminal;
    int last = 0;
    for (int column = 1; column <= ScreenColumns; ++column) {
        const VideoCell cell = ShownScreenCell(row, column);
        if (!IsBlank(cell.character) || (terminal && cell.attribute != PlainAttribute)) {
            last = column;
        }
    }
    std::string line;
    std::uint8_t current = PlainAttribute;
    for (int column = 1; column <= last; ++column) {
        const VideoCell cell = ShownScreenCell(row, column);
        if (terminal && cell.attribute != current) {
            current = cell.attribute;
            line += SelectGraphics(current);
        }
        AppendCp437AsUtf8(cell.character, line);
    }
    if (current != PlainAttribute) {
        line += SelectGraphics(PlainAttribute);
    }
    line += '\n';
    return line;
}

// Row 24 of the screen the run started with stands for the line the terminal already shows
// (the command the user typed); while it holds nothing of ours it is not written again.
void EmitRow(int row, long startRow) {
    if (startRow == MessageRow && RowIsBlank(row)) {
        return;
    }
    Emit(RowLine(row));
}

extern "C" void RestoreCursorAndEnd(int signal) {
    const int savedErrno = errno;
    WriteAll(Pending, static_cast<std::size_t>(PendingLength)); // the lines of a file or pipe
    PendingLength = 0;
    if (CursorNeedsShowing) {
        WriteAll(RestoreSequence, sizeof RestoreSequence - 1);
    }
    errno = savedErrno;
    std::raise(signal); // the handler was reset on entry, so this ends the process
}

extern "C" void ShowCursorAndStop(int signal);

// Catches a signal, unless the process was started with it ignored (nohup, a background job):
// what the user's shell ignores stays ignored.
void Catch(int signal, void (*handler)(int), int flags) {
    struct sigaction before {};
    if (sigaction(signal, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) {
        return;
    }
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

// A run stopped from the terminal gives the cursor back to the shell while it is stopped, and
// hides it again when it goes on.
extern "C" void ShowCursorAndStop(int signal) {
    const int savedErrno = errno;
    const bool hidden = CursorNeedsShowing != 0;
    if (hidden) {
        WriteAll(RestoreSequence, sizeof RestoreSequence - 1);
    }
    std::signal(signal, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, signal);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    std::raise(signal); // stops here until continued
    Catch(signal, ShowCursorAndStop, 0);
    if (hidden) {
        WriteAll(HideCursorSequence, sizeof HideCursorSequence - 1);
    }
    errno = savedErrno;
}

void InstallSignalHandlers(bool terminal) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        Catch(signal, RestoreCursorAndEnd, SA_RESETHAND);
    }
    if (terminal) {
        Catch(SIGTSTP, ShowCursorAndStop, 0);
    }
    // A reader that goes away must not end the run halfway through its archives.
    std::signal(SIGPIPE, SIG_IGN);
}

} // namespace

void TerminalStart() {
    TerminalState& s = State();
    s.sink = Sink::StandardOutput;
    s.asTerminal = ::isatty(STDOUT_FILENO) == 1;
    InstallSignalHandlers(s.asTerminal);
}

void TerminalScreenScrolled(int lines) {
    TerminalState& s = State();
    // Rows 24 - lines to 23 came up out of row 24 or 25 and can no longer change.
    for (int row = std::max(1, MessageRow - lines); row < MessageRow; ++row) {
        EmitRow(row, row + lines + s.startScrolled);
    }
    s.startScrolled = std::min(s.startScrolled + lines, long{LastRow} + 1);
}

void TerminalFinish() {
    TerminalState& s = State();
    const int last = !RowIsBlank(LastRow) ? LastRow : !RowIsBlank(MessageRow) ? MessageRow : 0;
    for (int row = MessageRow; row <= last; ++row) {
        EmitRow(row, row + s.startScrolled);
    }
    if (s.cursorHidden) {
        TerminalCursorVisible(true);
    }
    if (s.sink == Sink::StandardOutput) {
        Flush();
    }
}

void TerminalCursorVisible(bool visible) {
    TerminalState& s = State();
    if (visible != s.cursorHidden) {
        return;
    }
    s.cursorHidden = !visible;
    if (s.asTerminal) {
        CursorNeedsShowing = s.sink == Sink::StandardOutput && s.cursorHidden;
        Emit(visible ? ShowCursorSequence : HideCursorSequence);
    }
}

void TerminalBell() {
    if (State().asTerminal) {
        Emit("\a");
    }
}

void TerminalCaptureOutput(bool asTerminal) {
    TerminalState& s = State();
    s.sink = Sink::Capture;
    s.asTerminal = asTerminal;
    PendingLength = 0;
    s.captured.clear();
    ResetTerminal();
}

std::string TerminalCapturedText() {
    return State().captured;
}

void ResetTerminal() {
    TerminalState& s = State();
    s.startScrolled = 0;
    s.cursorHidden = false;
    CursorNeedsShowing = 0;
}

} // namespace korvane
