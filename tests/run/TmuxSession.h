// The built program in a real terminal: a private tmux server with one 80x25 pane.
#pragma once

#include "support_lib/TestSupport.h"

#include <filesystem>
#include <string>
#include <vector>

namespace korvane::test {

// One screen cell as the terminal shows it: its character (UTF-8) and whether it is in
// reverse video.
struct TerminalCell {
    std::string character;
    bool reverse = false;
};
using TerminalLine = std::vector<TerminalCell>;

class TmuxSession {
  public:
    TmuxSession();
    ~TmuxSession();
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    // Starts korvane with the arguments in directory cwd in a fresh pane and waits (polling) for
    // it to end; gives its exit code, or -1 if it did not end within the limit.
    int RunKorvane(const std::vector<std::string>& arguments, const std::filesystem::path& cwd);
    // What the program wrote to standard error in the last run.
    std::string LastErrorOutput() const;
    // The pane's lines, cell by cell, as the user sees them.
    std::vector<TerminalLine> Screen() const;
    // The pane's lines as plain text without trailing blanks.
    std::vector<std::string> PlainLines() const;
    bool CursorVisible() const;

  private:
    std::string Tmux(const std::string& command) const;
    std::string Session() const; // the last run's
    std::string socket_;
    TempDir scratch_; // exit code and error output; never the program's own directory
    int runs_ = 0;
};

// A line's characters joined, and whether every cell is in reverse video.
std::string TextOf(const TerminalLine& line);
bool AllReverse(const TerminalLine& line);
bool AnyReverse(const TerminalLine& line);

// Quotes a text for sh.
std::string ShellQuoted(const std::string& text);

} // namespace korvane::test
