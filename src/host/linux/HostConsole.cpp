// The terminal on a Linux host: standard output, the terminal conventions of the environment
// (TERM, NO_COLOR, the locale's character set), and the signals that end or stop a run.
#include "host/HostConsole.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

namespace korvane {

namespace {

constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

struct ConsoleState {
    // A copy of standard output as it was at start-up, apart from the numbers the run's files
    // can get; -1 when the process had no standard output.
    int output = -1;
};

ConsoleState TheConsole;

void OpenMissingStandardHandles() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            // The lowest free number is fd itself, as the lower ones are open by now.
            const int opened = ::open("/dev/null", O_RDWR | O_NOCTTY);
            if (opened >= 0 && opened != fd) {
                ::close(opened);
            }
        }
    }
}

bool Set(const char* value) {
    return value != nullptr && *value != '\0';
}

// A terminal with TERM unset or "dumb" takes no control sequence.
bool TakesSequences() {
    const char* term = std::getenv("TERM");
    return Set(term) && std::strcmp(term, "dumb") != 0;
}

// The character set of the user's locale. A locale that is named but not installed still says
// what the user's terminal shows, by its name.
bool LocaleIsUtf8() {
    locale_t locale = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (locale != static_cast<locale_t>(0)) {
        const bool utf8 = std::strcmp(::nl_langinfo_l(CODESET, locale), "UTF-8") == 0;
        ::freelocale(locale);
        return utf8;
    }
    constexpr const char* Names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (const char* name : Names) {
        const char* value = std::getenv(name);
        if (Set(value)) {
            return ::strcasestr(value, "UTF-8") != nullptr ||
                   ::strcasestr(value, "UTF8") != nullptr;
        }
    }
    return false;
}

void BlockEndings(sigset_t& set) {
    sigemptyset(&set);
    for (int signal : EndingSignals) {
        sigaddset(&set, signal);
    }
    sigaddset(&set, SIGTSTP);
}

extern "C" void EndingRequested(int signal) {
    const int savedErrno = errno;
    RunMustEnd(signal);
    errno = savedErrno;
}

// Catches a signal, unless the process was started with it ignored (nohup, a background job):
// what the user's shell ignores stays ignored. While one handler runs, the other signals wait,
// so a second request never cuts the first one short.
void Catch(int signal, void (*handler)(int)) {
    struct sigaction before {};
    if (::sigaction(signal, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) {
        return;
    }
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = SA_RESTART;
    BlockEndings(action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

// Raises the signal with its default action, and lets it in alone while the others stay held.
void RaiseByDefault(int signal) {
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    ::sigaction(signal, &byDefault, nullptr);
    ::raise(signal);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
}

// A run stopped from the terminal gives the cursor back to the shell while it is stopped, and
// hides it again when it goes on.
extern "C" void StopRequested(int signal) {
    const int savedErrno = errno;
    TerminalStopping();
    RaiseByDefault(signal); // stops here until continued
    Catch(signal, StopRequested);
    TerminalGoingOn();
    errno = savedErrno;
}

} // namespace

HostOutputKind HostConsoleStart() {
    if (TheConsole.output >= 0) {
        ::close(TheConsole.output);
    }
    TheConsole.output = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    OpenMissingStandardHandles();
    HostOutputKind kind{};
    kind.terminal = TheConsole.output >= 0 && ::isatty(TheConsole.output) == 1;
    kind.sequences = kind.terminal && TakesSequences();
    kind.colours = !Set(std::getenv("NO_COLOR"));
    // Files and pipes get UTF-8 whatever the locale, so they read the same on every machine.
    kind.utf8 = !kind.terminal || LocaleIsUtf8();
    for (int signal : EndingSignals) {
        Catch(signal, EndingRequested);
    }
    if (kind.sequences) {
        Catch(SIGTSTP, StopRequested);
    }
    // A reader that goes away must not end the run halfway through its archives.
    ::signal(SIGPIPE, SIG_IGN);
    return kind;
}

bool HostConsoleWrite(const char* bytes, std::size_t length) {
    if (TheConsole.output < 0) {
        return false;
    }
    while (length > 0) {
        const ssize_t written = ::write(TheConsole.output, bytes, length);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

// The signal is raised while every ending signal is held back, then let in alone, so the
// process ends by it and not by another one that came meanwhile.
void HostEndProcess(int signal) {
    sigset_t endings;
    BlockEndings(endings);
    ::sigprocmask(SIG_BLOCK, &endings, nullptr);
    RaiseByDefault(signal);
    ::_exit(128 + signal); // only if the signal's action does not end the process
}

} // namespace korvane
