// The built program in a real terminal: a private tmux server with an 80x25 pane per run. The
// server and its socket live in a folder of the session's own and go with it.
#pragma once

#include "support_lib/TestSupport.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

// Skips the current test, within a second and with the reason, on a machine without tmux.
#define KORVANE_SKIP_WITHOUT_TMUX()                                                                \
    if (!::korvane::test::TmuxSession::Available()) {                                              \
        GTEST_SKIP() << "tmux is not on PATH";                                                     \
    }

namespace korvane::test {

// Polls condition until it holds (true) or the limit has passed (false).
template <typename Condition> bool WaitFor(Condition condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// One screen cell as the terminal shows it: its character (UTF-8) and whether it is in
// reverse video.
struct TerminalCell {
    std::string character;
    bool reverse = false;
};
using TerminalLine = std::vector<TerminalCell>;

struct TmuxRunOptions {
    // Settings for the program's environment ("NAME=value"), after the harness's own: a UTF-8
    // locale, and no NO_COLOR.
    std::vector<std::string> environment;
    // The program runs as a job of its own, as from an interactive shell, so the suspend key
    // can stop it; the shell then notes 128 + SIGTSTP and goes on.
    bool jobControl = false;
};

class TmuxSession {
  public:
    TmuxSession();
    ~TmuxSession();
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    // True when tmux can be run from PATH.
    static bool Available();

    // Starts korvane with the arguments in directory cwd in a fresh pane, whose every byte is
    // recorded from the program's start on.
    void Start(const std::vector<std::string>& arguments, const std::filesystem::path& cwd,
               const TmuxRunOptions& options = {});
    // Starts korvane and waits for it to end; gives its exit code, or -1 if it did not end within
    // the limit.
    int RunKorvane(const std::vector<std::string>& arguments, const std::filesystem::path& cwd,
                   const TmuxRunOptions& options = {});
    // The shell's report of how the last run ended (its status, 128 + a signal's number), once
    // the pane has taken in all that the program wrote; nullopt if it did not end in time.
    std::optional<int> Ended(std::chrono::milliseconds limit = std::chrono::seconds(20)) const;
    // The program's process, once it runs: the shell's one child.
    pid_t Pid() const;

    // What the program wrote to standard error in the last run.
    std::string LastErrorOutput() const;
    // Every byte the pane got in the last run, up to now.
    std::string Bytes() const;
    // The pane's lines, cell by cell, as the user sees them.
    std::vector<TerminalLine> Screen() const;
    // The pane's lines as plain text without trailing blanks.
    std::vector<std::string> PlainLines() const;
    bool CursorVisible() const;

  private:
    std::string Tmux(const std::string& command) const;
    std::string Session() const; // the last run's
    std::filesystem::path RunFile(const std::string& name) const;
    // Waits until the pane has taken in every byte written to it so far: writes a marker of its
    // own to the pane's terminal and waits for the pane to show it. Gives the marker.
    std::string Settle() const;
    std::filesystem::path folder_; // the server's socket and the runs' files
    int runs_ = 0;
    mutable int settled_ = 0;
};

// A line's characters joined, and whether every cell is in reverse video.
std::string TextOf(const TerminalLine& line);
bool AllReverse(const TerminalLine& line);
bool AnyReverse(const TerminalLine& line);

// Quotes a text for sh.
std::string ShellQuoted(const std::string& text);

} // namespace korvane::test
