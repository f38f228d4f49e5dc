// The process on Windows: the command line the system keeps for it, and its end.
#include "host/HostProcess.h"

#include "host/win32/CommandLine.h"
#include "host/win32/ConsoleEnd.h"
#include "host/win32/WideText.h"

#include <cstdlib>
#include <windows.h>

namespace korvane {

std::wstring CommandTailOf(const std::wstring& commandLine) {
    std::size_t end = 0;
    if (!commandLine.empty() && commandLine[0] == L'"') {
        end = commandLine.find(L'"', 1);
        end = end == std::wstring::npos ? commandLine.size() : end + 1;
    } else {
        end = commandLine.find_first_of(L" \t");
        end = end == std::wstring::npos ? commandLine.size() : end;
    }
    return commandLine.substr(end);
}

// The C runtime's argv has lost the blanks and quotes as they were typed; the system's own
// command line still has them, so the tail is taken from it whole, as one argument.
std::vector<ByteString> HostCommandArguments(int, const char* const*) {
    const std::string tail = NarrowOf(CommandTailOf(GetCommandLineW()));
    if (tail.empty()) {
        return {};
    }
    return {tail};
}

void HostExitProcess(int code) {
    LeaveConsole();
    std::exit(code);
}

} // namespace korvane
