// Running the program's flow in-process on a clean display, console, run state and DOS view, and
// reading back the screen cells it leaves.
#pragma once

#include "support/ByteString.h"

#include <string>
#include <vector>

namespace korvane::test {

// Puts every program-wide state back to a fresh run with these arguments; termination is
// captured, and the terminal's output goes to a string.
void PrepareRun(const std::vector<ByteString>& arguments);

// Prepares and runs the whole flow; gives the exit code the process would have ended with.
int RunWhole(const std::vector<ByteString>& arguments);

// The 80 characters of screen row r (1-25), and the 80 attributes.
ByteString RowText(int row);
std::vector<int> RowAttributes(int row);
// Row r without its trailing blanks.
ByteString RowTrimmed(int row);
// Rows from..to, trimmed, one element each.
std::vector<ByteString> Rows(int from, int to);

long BellsRung();
// How many handles DOS still has to give, found by opening the existing file name until an open
// fails (15 while nothing is left open), each closed again.
int FreeDosHandles(const ByteString& name);
// True when the cursor is shown (bit 5 of the start line clear).
bool CursorShown();

// The banner's text as the screen holds it (its marks are code page 437's square, FEh); as the
// program writes it out, with its marks written as mark ("■" in UTF-8, "#" in ASCII); and the
// five usage lines with the blank rows that separate them, as they stand on the screen.
ByteString BannerRow();
std::string BannerWithMark(const std::string& mark);
std::vector<ByteString> UsageRows();

// The lines of a followed by those of b.
std::vector<ByteString> Concat(std::vector<ByteString> a, const std::vector<ByteString>& b);

} // namespace korvane::test
