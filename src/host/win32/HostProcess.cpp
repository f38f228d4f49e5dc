// The process on Windows: the command line the system keeps for it, and its end.
#include "host/HostProcess.h"

#include "host/win32/CommandLine.h"
#include "host/win32/ConsoleEnd.h"
#include "host/win32/WideText.h"
#include "host/win32/WindowsFiles.h"

#include <cstdlib>
#include <windows.h>

namespace korvane {

namespace {

bool SameName(const std::wstring& one, const std::wstring& other) {
    return CompareStringOrdinal(one.data(), static_cast<int>(one.size()), other.data(),
                                static_cast<int>(other.size()), TRUE) == CSTR_EQUAL;
}

// Where an option written right after an unquoted program name begins, before end; end when
// none does. Only a "/" after the program's own file name counts: one inside a path written
// with "/" between its folders does not.
std::size_t OptionAfterName(const std::wstring& line, std::size_t end,
                            const std::wstring& programFile) {
    const std::wstring stem = programFile.substr(0, programFile.rfind(L'.'));
    for (std::size_t slash = line.find(L'/'); slash < end; slash = line.find(L'/', slash + 1)) {
        const std::wstring before = line.substr(0, slash);
        const std::size_t cut = before.find_last_of(L"\\/:");
        const std::wstring last = cut == std::wstring::npos ? before : before.substr(cut + 1);
        if (!last.empty() && (SameName(last, programFile) || SameName(last, stem))) {
            return slash;
        }
    }
    return end;
}

std::wstring ProgramFile() {
    const std::wstring path = SystemText(
        [](wchar_t* room, DWORD size) { return GetModuleFileNameW(nullptr, room, size); });
    return path.substr(path.find_last_of(L"\\/") + 1);
}

} // namespace

std::wstring CommandTailOf(const std::wstring& commandLine, const std::wstring& programFile) {
    std::size_t end = 0;
    if (!commandLine.empty() && commandLine[0] == L'"') {
        end = commandLine.find(L'"', 1);
        end = end == std::wstring::npos ? commandLine.size() : end + 1;
    } else {
        end = commandLine.find_first_of(L" \t");
        end = end == std::wstring::npos ? commandLine.size() : end;
        end = OptionAfterName(commandLine, end, programFile);
    }
    return commandLine.substr(end);
}

// The C runtime's argv has lost the blanks and quotes as they were typed; the system's own
// command line still has them, so the tail is taken from it whole, as one argument.
std::vector<ByteString> HostCommandArguments(int, const char* const*) {
    const std::string tail = NarrowOf(CommandTailOf(GetCommandLineW(), ProgramFile()));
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
