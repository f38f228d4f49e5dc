/*
 * Runs the program's whole flow inside the test process and reads the outcome from the program's
 * own state: the exit code, the screen cells, the bells and the cursor. PrepareRun has to come
 * before each run, because that state is shared by the whole process. The readers show what the
 * last run left, so they are called before the next one is prepared. Rows and columns count from
 * 1.
 */
#include "support_lib/RunHarness.h"

#include "console/Console.h"
#include "dos/Dos.h"
#include "host/Process.h"
#include "host/Terminal.h"
#include "run/ProgramReset.h"
#include "run/RunFlow.h"

namespace korvane::test {

void PrepareRun(const std::vector<ByteString>& arguments) {
    // The reset comes first, so that the capture settings and the arguments are applied to the
    // fresh state.
    ResetProgram();
    CaptureTermination(true);
    TerminalCaptureOutput(false);
    SetHostArguments(arguments);
}

int RunWhole(const std::vector<ByteString>& arguments) {
    PrepareRun(arguments);
    RunFlow();
    return CapturedExitCode();
}

namespace {

// Column 1 is element 0 of the row; neither number is checked, so the caller keeps to the screen.
const ScreenCell& Cell(int row, int column) {
    return ScreenRowAt(row)[static_cast<std::size_t>(column - 1)];
}

} // namespace

ByteString RowText(int row) {
    ByteString text;
    for (int column = 1; column <= 80; ++column) {
        text += static_cast<char>(Cell(row, column).character);
    }
    return text;
}

std::vector<int> RowAttributes(int row) {
    std::vector<int> attributes;
    for (int column = 1; column <= 80; ++column) {
        attributes.push_back(Cell(row, column).attribute);
    }
    return attributes;
}

ByteString RowTrimmed(int row) {
    ByteString text = RowText(row);
    // For a blank row find_last_not_of gives npos, and adding 1 wraps it to 0, so the result is
    // empty.
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

std::vector<ByteString> Rows(int from, int to) {
    std::vector<ByteString> rows;
    for (int row = from; row <= to; ++row) {
        rows.push_back(RowTrimmed(row));
    }
    return rows;
}

long BellsRung() {
    return BellCount();
}

int FreeDosHandles(const ByteString& name) {
    std::vector<std::int16_t> handles;
    std::int16_t handle = -1;
    // The handles stay open together until DOS refuses one, since closing each at once would never
    // use them up. The limit of 100 ends the loop if no open fails. A name that can't be opened
    // gives 0, the same as no free handle.
    while (handles.size() < 100 && DosOpen(name, DosAccessRead, handle) == 0) {
        handles.push_back(handle);
    }
    for (std::int16_t opened : handles) {
        DosClose(opened);
    }
    return static_cast<int>(handles.size());
}

bool CursorShown() {
    return (ReadCursorShape().start & 0x20) == 0;
}

ByteString BannerRow() {
    // The mark is one byte here, as it fills one screen cell, while "■" in UTF-8 takes three.
    return BannerWithMark("\xFE");
}

std::string BannerWithMark(const std::string& mark) {
    return "Korvane 1.0  " + mark + "  Redate ZIP files  " + mark + "  Freely shared, no warranty.";
}

std::vector<ByteString> Concat(std::vector<ByteString> a, const std::vector<ByteString>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<ByteString> UsageRows() {
    // Separating rows are empty strings, which is how RowTrimmed gives a blank row.
    return {"Use as: KORVANE filespec </options>",
            "",
            "        Options are:  /R redates to most recent date in ZIP",
            "                      /T test .EXE if self-extracting ZIP",
            "",
            "        No options will default to /R if ZIP and /T if .EXE",
            "        /T exits with errorlevel 1 if self-extract or 0 if not"};
}

} // namespace korvane::test
