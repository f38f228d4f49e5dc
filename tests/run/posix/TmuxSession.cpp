/*
 * Runs the program in a detached tmux session and reads back what its terminal shows. RunKorvane
 * starts a new session for each run and waits for the exit code to turn up in a scratch file; the
 * pane then sleeps on, so Screen, PlainLines and CursorVisible can ask about the latest run. They
 * need a run to have been started first, since the run counter names the session they address.
 * Captured rows are parsed into cells, each a character with its reverse-video state, and the free
 * functions at the end work on those.
 */
#include "run/TmuxSession.h"

#include <chrono>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace korvane::test {

namespace fs = std::filesystem;

// Single quotes leave nothing special to the shell but the quote itself, which is written by
// closing the string, adding an escaped quote and opening it again: it's becomes 'it'\''s'. An
// empty text becomes '', so it still counts as an argument.
std::string ShellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// The process number gives test processes running side by side a server each; two objects in one
// process would share one.
TmuxSession::TmuxSession() : socket_("korvane-test-" + std::to_string(getpid())) {}

TmuxSession::~TmuxSession() {
    // Ends the sleeping panes along with the server. The error text is dropped because there may
    // be no server, as when nothing was run.
    Tmux("kill-server 2>/dev/null");
}

std::string TmuxSession::Tmux(const std::string& command) const {
    // The empty configuration keeps the user's tmux settings out of the tests. Only the output is
    // handed back, so a tmux command that fails shows up as missing text.
    ProgramResult result = RunShell("tmux -L " + socket_ + " -f /dev/null " + command);
    return result.out;
}

int TmuxSession::RunKorvane(const std::vector<std::string>& arguments, const fs::path& cwd) {
    ++runs_;
    // A file name for each run, or the wait below would find the code of the run before. The error
    // file is shared and holds the latest run's text.
    fs::path rc = scratch_ / ("rc" + std::to_string(runs_));
    fs::path err = scratch_ / "err";
    // This quoting is for the innermost shell. The finished script is quoted twice more below, for
    // the shell tmux starts and for the one that calls tmux.
    std::string program = ShellQuoted(KORVANE_BINARY);
    for (const std::string& a : arguments) {
        program += " " + ShellQuoted(a);
    }
    // The pane stays open after the run, so its screen and cursor can be read.
    std::string script =
        "cd " + ShellQuoted(cwd.string()) + " && " + program + " 2>" + ShellQuoted(err.string()) +
        "; echo $? >" + ShellQuoted(rc.string() + ".part") + " && mv " +
        ShellQuoted(rc.string() + ".part") + " " + ShellQuoted(rc.string()) + "; exec sleep 600";
    // Each run gets a session of its own; the one before goes only once the new one stands, so
    // the server never stops between two runs.
    // The server lives on after this call: it must not hold our output pipes open.
    Tmux("new-session -d -x 80 -y 25 -s " + Session() + " " +
         ShellQuoted("sh -c " + ShellQuoted(script)) + " </dev/null >/dev/null 2>&1");
    if (runs_ > 1) {
        Tmux("kill-session -t run" + std::to_string(runs_ - 1) + " 2>/dev/null");
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The script writes the code under a .part name and then renames it, so once this file exists
    // its content is complete.
    while (!fs::exists(rc)) {
        if (std::chrono::steady_clock::now() > deadline) {
            // No exit status a shell reports is negative, so -1 can only mean that the time ran
            // out.
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::stoi(ReadFile(rc));
}

std::string TmuxSession::Session() const {
    return "run" + std::to_string(runs_);
}

std::string TmuxSession::LastErrorOutput() const {
    return ReadFile(scratch_ / "err");
}

namespace {

// Applies one SGR sequence's parameters to the reverse-video state.
void ApplySgr(const std::string& parameters, bool& reverse) {
    std::size_t at = 0;
    // The body runs at least once, so an empty parameter list counts as a single empty parameter
    // and resets the state. For "0;7" the first pass turns reverse off and the second turns it on.
    do {
        std::size_t end = parameters.find(';', at);
        std::string p = parameters.substr(at, end == std::string::npos ? end : end - at);
        if (p.empty() || p == "0") {
            reverse = false;
        } else if (p == "7") {
            reverse = true;
        } else if (p == "27") {
            reverse = false;
        }
        at = end == std::string::npos ? end : end + 1;
    } while (at != std::string::npos);
}

TerminalLine ParseLine(const std::string& raw) {
    TerminalLine line;
    bool reverse = false;
    for (std::size_t i = 0; i < raw.size();) {
        if (raw[i] == '\x1b' && i + 1 < raw.size() && raw[i + 1] == '[') {
            // The search starts after the opening bracket, which is itself in the set and would
            // otherwise be taken for the sequence's last character.
            std::size_t end = raw.find_first_of(
                "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~", i + 2);
            if (end == std::string::npos) {
                break;
            }
            if (raw[end] == 'm') {
                ApplySgr(raw.substr(i + 2, end - i - 2), reverse);
            }
            i = end + 1;
            continue;
        }
        // The lead byte tells how many bytes the UTF-8 character has, so that it becomes one cell:
        // ■ starts with 0xE2 and takes three.
        std::size_t length = 1;
        unsigned char lead = static_cast<unsigned char>(raw[i]);
        if (lead >= 0xF0) {
            length = 4;
        } else if (lead >= 0xE0) {
            length = 3;
        } else if (lead >= 0xC0) {
            length = 2;
        }
        line.push_back({raw.substr(i, length), reverse});
        i += length;
    }
    return line;
}

// A newline ends a line and doesn't start another: "a\n\nb\n" gives "a", "" and "b". Empty text
// gives no lines.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            end = text.size();
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

} // namespace

std::vector<TerminalLine> TmuxSession::Screen() const {
    std::vector<TerminalLine> screen;
    // The -e option keeps the colour and reverse sequences, and -N the blanks at a row's end,
    // without which a reversed bar would be cut short after its text.
    for (const std::string& raw : SplitLines(Tmux("capture-pane -p -e -N -t " + Session()))) {
        screen.push_back(ParseLine(raw));
    }
    return screen;
}

std::vector<std::string> TmuxSession::PlainLines() const {
    std::vector<std::string> lines;
    for (const TerminalLine& line : Screen()) {
        std::string text = TextOf(line);
        // On a row of blanks the search gives npos, and adding 1 wraps it to 0, which leaves an
        // empty string.
        lines.push_back(text.substr(0, text.find_last_not_of(' ') + 1));
    }
    return lines;
}

bool TmuxSession::CursorVisible() const {
    return Tmux("display -p -t " + Session() + " '#{cursor_flag}'") == "1\n";
}

std::string TextOf(const TerminalLine& line) {
    std::string text;
    for (const TerminalCell& cell : line) {
        text += cell.character;
    }
    return text;
}

bool AllReverse(const TerminalLine& line) {
    for (const TerminalCell& cell : line) {
        if (!cell.reverse) {
            return false;
        }
    }
    // A row without cells would pass the loop, so it is ruled out here.
    return !line.empty();
}

bool AnyReverse(const TerminalLine& line) {
    for (const TerminalCell& cell : line) {
        if (cell.reverse) {
            return true;
        }
    }
    return false;
}

} // namespace korvane::test
