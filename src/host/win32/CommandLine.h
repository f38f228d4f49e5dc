// The command line as Windows gives a program it: one text, the program's name first.
#pragma once

#include <string>

namespace korvane {

// What follows the program's name in commandLine, as it stands: blanks, quotes and all. The name
// ends where the C runtime ends argv[0]: one that starts with a quote at the next quote (or at
// the end), any other at the first blank or tab. An unquoted name written with an option right
// after it, as Command Prompt lets "korvane/R" start the program, ends at that "/": one that
// follows programFile (the program's own file name), with or without its extension, as the last
// part of the name.
std::wstring CommandTailOf(const std::wstring& commandLine, const std::wstring& programFile);

} // namespace korvane
