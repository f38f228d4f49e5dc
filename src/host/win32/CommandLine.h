// The command line as Windows gives a program it: one text, the program's name first.
#pragma once

#include <string>

namespace korvane {

// What follows the program's name in commandLine, as it stands: blanks, quotes and all. The name
// ends where the C runtime ends argv[0]: one that starts with a quote at the next quote (or at
// the end), any other at the first blank or tab.
std::wstring CommandTailOf(const std::wstring& commandLine);

} // namespace korvane
