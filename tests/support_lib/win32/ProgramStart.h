// Starting programs on Windows the way Windows programs start one another: with a command line
// of the starter's own, outputs to files or to a console, in a console of the test's own where a
// control event can be sent; and running a test again inside a pseudo console.
#pragma once

#include "support_lib/TestSupport.h"

#include <array>
#include <memory>
#include <string>
#include <windows.h>

namespace korvane::test {

// A path as the build machine wrote it, on the drive the tests run from when it names none (a
// Linux path, seen through wine).
std::filesystem::path OnTheProgramsDrive(const std::string& path);
// The built korvane.exe, on that drive.
std::filesystem::path KorvaneProgram();
// A program's path in quotes, as a command line names it.
std::wstring Quoted(const std::filesystem::path& program);

// Where a started program's standard output goes.
enum class OutputTo { File, Console };

// A program started with CreateProcessW: commandLine is the whole line, the program's name as
// the starter writes it included. Its standard input is NUL and its standard error goes to a
// file; its standard output to a file, or to the console the starter has. The environment is
// this process's own with the settings ("NAME=value") in place of the variables of the same
// names. It starts in cwd, or where cwd is empty, in this process's own working directory (the
// only way wine starts a program in a folder of a network path). flags go to CreateProcessW.
class StartedProgram {
  public:
    StartedProgram(const std::filesystem::path& program, const std::wstring& commandLine,
                   const std::filesystem::path& cwd,
                   const std::vector<std::string>& environment = {}, DWORD flags = 0,
                   OutputTo output = OutputTo::File);
    ~StartedProgram(); // ends the program if it is still running
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;
    // Waits for its end: its exit code and what it wrote.
    ProgramResult Wait();

  private:
    std::unique_ptr<TempDir> scratch_;
    PROCESS_INFORMATION process_{};
};

// While it lives, this process takes no notice of Ctrl+C and Ctrl+Break, so it can send them to
// the programs it started on its console.
class DeafToControlEvents {
  public:
    DeafToControlEvents();
    ~DeafToControlEvents();
    DeafToControlEvents(const DeafToControlEvents&) = delete;
    DeafToControlEvents& operator=(const DeafToControlEvents&) = delete;
};

// Sends Ctrl+C (CTRL_C_EVENT) or Ctrl+Break to every program on this process's console; false
// when the system refuses.
bool SendToConsole(DWORD event);

// A console of this process's own for as long as the object lives, that the programs it starts
// share, and whose control events this process takes no notice of. Under wine without a display
// the console shows nothing, but its control events work. The standard handles stay as they
// were.
class OwnConsole {
  public:
    OwnConsole();
    ~OwnConsole();
    OwnConsole(const OwnConsole&) = delete;
    OwnConsole& operator=(const OwnConsole&) = delete;

  private:
    std::array<HANDLE, 3> own_{};     // this process's standard handles, kept as they were
    std::array<HANDLE, 3> console_{}; // the console's, which its end closes
    std::unique_ptr<DeafToControlEvents> deaf_;
};

// True inside the pseudo console that RunTestInConsole starts the test in.
bool InTestConsole();
// Runs the current test again, alone, in a pseudo console of 80 x 25 cells: gives its exit code
// (0 when it passed) and everything the console sent out (the test's report among it).
ProgramResult RunTestInConsole();

} // namespace korvane::test
