/*
 * Splits a command line by finding where the program's name ends.
 */
#include "host/win32/CommandLine.h"

namespace korvane {

std::wstring CommandTailOf(const std::wstring& commandLine) {
    std::size_t end = 0;
    if (!commandLine.empty() && commandLine[0] == L'"') {
        end = commandLine.find(L'"', 1);
        // For "a b" /R the closing quote is at 4, so the tail starts at 5, blank included.
        end = end == std::wstring::npos ? commandLine.size() : end + 1;
    } else {
        end = commandLine.find_first_of(L" \t");
        end = end == std::wstring::npos ? commandLine.size() : end;
    }
    return commandLine.substr(end);
}

} // namespace korvane
