/*
 * Runs the built program in a detached 80 by 25 tmux pane and reads back its screen, its raw bytes
 * and how it ended. Start makes a numbered folder and session for each run, and a shell script in
 * the pane leaves its process id and the exit status there as files, which Pid and Ended poll. The
 * other readers ask the tmux server or read the byte log, always for the latest run. Ended and
 * Bytes go through Settle, so that output still on its way to tmux is not missed. Start has to
 * come before them.
 */
#include "run/TmuxSession.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <unistd.h>

namespace korvane::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A socket's path must fit in about a hundred bytes, so the folder is a short one: under the
// temporary directory where that is short enough, else under /tmp.
fs::path ShortFolder() {
    std::string base = fs::temp_directory_path().string();
    if (base.size() > 60) {
        base = "/tmp";
    }
    std::string pattern = base + "/kvtm-XXXXXX";
    // mkdtemp writes the real name over the six X's, so pattern is a mutable string and holds the
    // folder's path afterwards. With the longest base kept, 60 bytes, the socket's path comes to
    // 60 + 12 + 7 = 79 bytes.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed for the tmux folder");
    }
    return pattern;
}

std::string Chomp(std::string text) {
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

// The marker that Settle writes: it sets the pane's title, which changes nothing on its screen.
std::string MarkerSequence(const std::string& marker) {
    return "\x1b]2;" + marker + "\x1b\\";
}

// Matches the marker of any Settle call, whatever its number, so Bytes can take the earlier ones
// out too.
const std::regex AnyMarker("\x1b\\]2;korvane-settled-[0-9]+\x1b\\\\");

} // namespace

// Inside single quotes the shell takes everything literally except the quote itself, which has to
// close the string, add an escaped quote and open it again: it's becomes 'it'\''s'.
std::string ShellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

bool TmuxSession::Available() {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "";
    // An empty entry in PATH means the current folder. The <= lets the loop see one after a last
    // colon: "/bin:" has size 5, and the round at 5 looks in ".".
    for (std::size_t at = 0; at <= folders.size();) {
        std::size_t end = folders.find(':', at);
        end = end == std::string::npos ? folders.size() : end;
        const std::string folder = end > at ? folders.substr(at, end - at) : ".";
        if (::access((folder + "/tmux").c_str(), X_OK) == 0) {
            return true;
        }
        at = end + 1;
    }
    return false;
}

TmuxSession::TmuxSession() : folder_(ShortFolder()) {
    std::ofstream(folder_ / "tmux.conf") << "set -g status off\n";
}

TmuxSession::~TmuxSession() {
    // The server goes first, which closes the panes; only then are stopped programs woken, to meet
    // the hang-up waiting for them.
    Tmux("kill-server");
    // A program left stopped gets the hang-up of its closed pane once it goes on.
    for (int run = 1; run <= runs_; ++run) {
        pid_t pid = 0;
        // Only runs whose Pid was asked for have this file. It holds 0 when no process was found,
        // and kill with 0 would signal the test's own process group.
        if (std::ifstream(folder_ / ("run" + std::to_string(run)) / "program") >> pid && pid > 0) {
            ::kill(pid, SIGCONT);
        }
    }
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

// The command goes into the shell line as it is, so callers quote its parts themselves. Errors are
// dropped: a failed command shows only as empty output.
std::string TmuxSession::Tmux(const std::string& command) const {
    return RunShell("tmux -u -S " + ShellQuoted((folder_ / "socket").string()) + " -f " +
                    ShellQuoted((folder_ / "tmux.conf").string()) + " " + command + " 2>/dev/null")
        .out;
}

std::string TmuxSession::Session() const {
    return "run" + std::to_string(runs_);
}

fs::path TmuxSession::RunFile(const std::string& name) const {
    return folder_ / Session() / name;
}

void TmuxSession::Start(const std::vector<std::string>& arguments, const fs::path& cwd,
                        const TmuxRunOptions& options) {
    // Counted first, because Session and RunFile name the run by this number.
    ++runs_;
    fs::create_directory(folder_ / Session());
    // The caller's settings follow these, so one that sets LC_ALL again wins.
    std::string program = "env -u NO_COLOR LC_ALL=C.UTF-8";
    for (const std::string& setting : options.environment) {
        program += " " + ShellQuoted(setting);
    }
    program += " " + ShellQuoted(KORVANE_BINARY);
    for (const std::string& argument : arguments) {
        program += " " + ShellQuoted(argument);
    }
    // The script waits on this channel before it starts the program. It moves the finished status
    // file into place, so Ended can't read a half-written one. With job control on, a stopped
    // program also lets the shell go on, and the status is then 128 plus the stop signal.
    const std::string go = "go-" + Session();
    // The program starts once the pane's bytes are being recorded; the shell stays after it, so
    // the terminal state the program left can be read, and notes how it ended.
    std::ofstream(RunFile("start.sh"))
        << (options.jobControl ? "set -m\n" : "") << "tmux -S "
        << ShellQuoted((folder_ / "socket").string()) << " wait-for " << go << "\n"
        << "echo $$ > shell\n"
        << "(cd " << ShellQuoted(cwd.string()) << " && exec " << program << " 2>"
        << ShellQuoted(RunFile("err").string()) << ")\n"
        << "echo $? > status.new && mv status.new status\n"
        << "exec sleep 600\n";
    // The server lives on after this call: it must not hold our output pipes open.
    Tmux("new-session -d -x 80 -y 25 -s " + Session() + " -c " + ShellQuoted(RunFile("").string()) +
         " 'sh start.sh' </dev/null >/dev/null 2>&1");
    // Quoted twice: the inner quotes are for the shell that tmux starts for cat, the outer ones
    // for the shell that runs the tmux command.
    Tmux("pipe-pane -o -t " + Session() + " " +
         ShellQuoted("cat > " + ShellQuoted(RunFile("bytes").string())));
    Tmux("wait-for -S " + go);
    // The session before goes only once the new one stands, so the server never stops between
    // two runs.
    if (runs_ > 1) {
        Tmux("kill-session -t run" + std::to_string(runs_ - 1));
    }
}

int TmuxSession::RunKorvane(const std::vector<std::string>& arguments, const fs::path& cwd,
                            const TmuxRunOptions& options) {
    Start(arguments, cwd, options);
    const std::optional<int> status = Ended();
    // An exit status is never negative, so -1 can only mean that the run did not end in time.
    return status.value_or(-1);
}

std::optional<int> TmuxSession::Ended(std::chrono::milliseconds limit) const {
    int status = -1;
    if (!WaitFor([&] { return static_cast<bool>(std::ifstream(RunFile("status")) >> status); },
                 limit)) {
        return std::nullopt;
    }
    Settle();
    return status;
}

// The shell writes its id after its wait is over, and the subshell replaces itself with the
// program, so the shell's first child is the program. Ask while the run is going: later the shell
// has other children or none. Gives 0 when none turns up within five seconds.
pid_t TmuxSession::Pid() const {
    pid_t shell = 0;
    pid_t child = 0;
    WaitFor(
        [&] {
            std::ifstream(RunFile("shell")) >> shell;
            const std::string children =
                "/proc/" + std::to_string(shell) + "/task/" + std::to_string(shell) + "/children";
            return shell > 0 && (std::ifstream(children) >> child) && child > 0;
        },
        5s);
    std::ofstream(RunFile("program")) << child;
    return child;
}

// Writes a title change to the pane's terminal from outside. It queues behind what the program
// wrote, so once tmux reports that title, it has handled all the earlier output. The growing
// number keeps an older title from passing for this one.
std::string TmuxSession::Settle() const {
    const std::string marker = "korvane-settled-" + std::to_string(++settled_);
    const std::string tty = Chomp(Tmux("display -p -t " + Session() + " '#{pane_tty}'"));
    const int fd = ::open(tty.c_str(), O_WRONLY | O_NOCTTY);
    if (fd >= 0) {
        const std::string bytes = MarkerSequence(marker);
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        ::close(fd);
        if (written == static_cast<ssize_t>(bytes.size())) {
            WaitFor(
                [&] {
                    return Chomp(Tmux("display -p -t " + Session() + " '#{pane_title}'")) == marker;
                },
                10s);
        }
    }
    return marker;
}

std::string TmuxSession::LastErrorOutput() const {
    return ReadFile(RunFile("err"));
}

std::string TmuxSession::Bytes() const {
    const std::string marker = MarkerSequence(Settle());
    std::string bytes;
    // tmux knowing the title does not mean that cat has written the bytes to the file yet, so the
    // log is polled for the marker as well.
    WaitFor(
        [&] {
            bytes = ReadFile(RunFile("bytes"));
            return bytes.find(marker) != std::string::npos;
        },
        10s);
    // If the marker never came, find gives npos and the whole log is kept.
    return std::regex_replace(bytes.substr(0, bytes.find(marker)), AnyMarker, "");
}

namespace {

// Applies one SGR sequence's parameters to the reverse-video state.
void ApplySgr(const std::string& parameters, bool& reverse) {
    std::size_t at = 0;
    // The body runs at least once, since empty parameters (ESC[m) mean a reset. Parameters apply
    // from left to right: "0;7" clears the state, then sets it.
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
            // The search starts after the "[", which is itself in the set of final bytes. For
            // ESC[7mA the end is at 3, the parameters are "7", and reading goes on at 4 with the
            // A.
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
        // The lead byte gives the length of the UTF-8 character, so each cell holds a whole
        // character and not a single byte.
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

// A line feed ends a line and does not open another: "a\n\nb\n" gives "a", "" and "b".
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
    // -e keeps the colour sequences that ParseLine needs, and -N keeps the spaces at the line
    // ends, which may be in reverse video.
    for (const std::string& raw : SplitLines(Tmux("capture-pane -p -e -N -t " + Session()))) {
        screen.push_back(ParseLine(raw));
    }
    return screen;
}

std::vector<std::string> TmuxSession::PlainLines() const {
    std::vector<std::string> lines;
    for (const TerminalLine& line : Screen()) {
        std::string text = TextOf(line);
        // On a blank line the search gives npos, and npos + 1 wraps to 0, so the text is empty.
        lines.push_back(text.substr(0, text.find_last_not_of(' ') + 1));
    }
    return lines;
}

bool TmuxSession::CursorVisible() const {
    return Chomp(Tmux("display -p -t " + Session() + " '#{cursor_flag}'")) == "1";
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
    // An empty line has no cell to fail the test above, but does not count as reversed.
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
