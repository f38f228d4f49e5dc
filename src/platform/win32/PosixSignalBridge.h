// TEMPORARY, for the windows build of Terminal.cpp only, until its host calls move behind the
// console seam: the few POSIX signal names and calls it uses, put on the C library's signal().
// The build includes this header before Terminal.cpp's own; no other file sees it. Windows has no
// hangup, quit, stop or broken-pipe signal: installing those fails, and Terminal.cpp then leaves
// them alone, as it does with a signal that was ignored at start.
#pragma once

#include <csignal>
#include <fcntl.h>
#include <io.h>
#include <sys/types.h>

using sigset_t = _sigset_t;

#define SA_RESETHAND 0x80000000 // the C library resets every handler on delivery anyway
#define SIG_UNBLOCK 1
#ifndef SIGHUP
#define SIGHUP 1
#endif
#ifndef SIGQUIT
#define SIGQUIT 3
#endif
#ifndef SIGPIPE
#define SIGPIPE 13
#endif
#define SIGTSTP 20

struct sigaction {
    void (*sa_handler)(int);
    sigset_t sa_mask;
    int sa_flags;
};

inline int sigaction(int signal, const struct sigaction* action, struct sigaction* before) {
    void (*const previous)(int) =
        std::signal(signal, action != nullptr ? action->sa_handler : SIG_DFL);
    if (previous == SIG_ERR) {
        return -1;
    }
    if (action == nullptr) {
        std::signal(signal, previous); // only asked: put it back
    }
    if (before != nullptr) {
        before->sa_handler = previous;
    }
    return 0;
}

inline int sigemptyset(sigset_t* set) {
    *set = 0;
    return 0;
}

inline int sigaddset(sigset_t* set, int signal) {
    *set |= sigset_t{1} << signal;
    return 0;
}

inline int sigprocmask(int, const sigset_t*, sigset_t*) {
    return 0;
}

// Descriptor 1 writes its bytes as they are, so redirected lines end in "\n" as on Linux.
inline const int KorvaneBinaryOutput = _setmode(1, _O_BINARY);
