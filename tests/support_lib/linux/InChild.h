// Running a piece of a test in a child process of its own: for a call that would hang rather
// than fail, or one that changes what the whole process has (its working directory, its ids).
#pragma once

#include <chrono>
#include <csignal>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace korvane::test {

// What ExitStatusInChild gives for a child that had not ended in time.
inline constexpr int ChildHung = -1;

// Runs work() in a child process, which ends with what work() gives; gives that exit status,
// 128 and the signal's number for a child ended by a signal, or ChildHung when the child had not
// ended within limit (it is then killed).
template <typename Work>
int ExitStatusInChild(Work work, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const pid_t child = fork();
    if (child < 0) {
        return 127;
    }
    if (child == 0) {
        _exit(work());
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return ChildHung;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace korvane::test
