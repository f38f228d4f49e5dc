#include "run/RunFlow.h"

#include "console/Console.h"
#include "dos/Files.h"
#include "host/Process.h"
#include "run/CommandTail.h"
#include "run/RunState.h"
#include "run/Targets.h"
#include "support/Text.h"

namespace korvane {

using namespace std::string_literals;

namespace {

// The banner's two halves; the banner row is both, filled with blanks to 80 cells.
const ByteString BannerTitle = "Korvane 1.0 ";
const ByteString BannerSubtitle = " \xFE  Redate ZIP files  \xFE  Freely shared, no warranty."s;

void ShowBanner() {
    EmitLine("", 2, Run.TextColour);
    EmitLine(LeftOf(BannerTitle + BannerSubtitle + Spaces(40), ScreenColumns), 1, Run.BannerColour);
}

bool Holds(const ByteString& text, const ByteString& pattern) {
    return Instr(text, pattern) > 0;
}

// A folder that no drive letter names has no DOS path, so no name given there is looked for
// anywhere: every name would be read in another drive's folder.
void ShowNoDrive() {
    EmitLine("Current directory is on no drive", 1, Run.TextColour);
    Beep();
}

enum class Request { None, Version, Usage };

// What a user of either host types to ask for the version or the usage screen; only as the
// whole command line, and only where no file of that name is there to be redated, so that
// every run that named a file still does.
Request RequestOf(const ByteString& commandLine) {
    const ByteString whole = LTrim(RTrim(commandLine));
    Request request = Request::None;
    if (whole == "--VERSION") {
        request = Request::Version;
    } else if (whole == "--HELP" || whole == "/?") {
        request = Request::Usage;
    }
    return request == Request::None || CommandLineNamesAFile() ? Request::None : request;
}

void ShowUsageLines() {
    EmitLine("", 1, Run.TextColour);
    EmitLine("Use as: KORVANE filespec </options>", 2, Run.TextColour);
    EmitLine("        Options are:  /R redates to most recent date in ZIP", 1, Run.TextColour);
    EmitLine("                      /T test .EXE if self-extracting ZIP", 2, Run.TextColour);
    EmitLine("        No options will default to /R if ZIP and /T if .EXE", 1, Run.TextColour);
    EmitLine("        /T exits with errorlevel 1 if self-extract or 0 if not", 1, Run.TextColour);
}

void ShowUsage() {
    ShowUsageLines();
    Beep();
}

// Shows the cursor again and ends the process with the exit code.
void FinishRun() {
    ShowCursor();
    TerminateProcess(Run.ExitCode);
}

} // namespace

ByteString FileSpecOf(const ByteString& text) {
    int slash = Instr(text, "/");
    ByteString spec = slash < 1 ? text : LeftOf(text, slash - 1);
    // A DOS name never holds a quote: quotes typed around a name with blanks, as a shell's name
    // completion writes them, only say where the name begins and ends.
    std::erase(spec, '"');
    return LTrim(RTrim(spec));
}

void StartRun() {
    SetExitCode(0);
    HideCursor();
    Run.TextColour = 7;
    Run.Arguments = ReadArguments();
    Run.CommandLine = UpperCase(CommandTailOf(Run.Arguments));
    // Wherever an option stands, a longer word that begins with it included.
    Run.RedateOption = Holds(Run.CommandLine, "/R");
    Run.TestOption = Holds(Run.CommandLine, "/T");
    Run.DoTree = ToFlag(Holds(Run.CommandLine, "/S"));
}

void ChooseJobs() {
    ChooseJobsFor(FileSpecOf(Run.CommandLine));
}

void ChooseJobsFor(const ByteString& fileSpec) {
    Run.FileSpec = Holds(fileSpec, ".") ? fileSpec : fileSpec + ".ZIP";
    // The file specification implies one job; options only add jobs.
    const bool zip = Holds(Run.FileSpec, ".ZIP");
    const bool exe = !zip && Holds(Run.FileSpec, ".EXE");
    // The test judges one file; a wildcard, or a name looked for in a whole tree, names many.
    const bool many =
        Holds(Run.FileSpec, "?") || Holds(Run.FileSpec, "*") || Run.DoTree != FlagFalse;
    Run.DoRedate = ToFlag(zip || Run.RedateOption);
    Run.DoTest = ToFlag((exe || Run.TestOption) && !many);
}

void RunFlow() {
    StartRun();
    const Request request = RequestOf(Run.CommandLine);
    if (request != Request::Version) {
        ShowBanner();
    }
    if (request == Request::Version) {
        // One line, as a caller reading the version expects it: no banner, no blank row.
        EmitLine(RTrim(BannerTitle), 1, Run.TextColour);
    } else if (request == Request::Usage) {
        // The bell says something went wrong; asking for the usage screen is not that.
        ShowUsageLines();
    } else if (Run.CommandLine.empty()) {
        ShowUsage();
    } else if (DosCurrentDrive() == DosNoDrive) {
        ShowNoDrive();
    } else {
        // Once for the run: no target moves the working directory for good (a tree's walk gives
        // every drive back its own).
        ComputeCurrentPath();
        if (!ProcessSeveralFiles()) {
            ChooseJobs();
            if (Run.DoRedate == FlagFalse && Run.DoTest == FlagFalse) {
                ShowNoAction();
            } else {
                ProcessTargets();
            }
        }
    }
    FinishRun();
}

void ShowNoAction() {
    EmitLine("No action requested or indicated", 1, Run.TextColour);
    ShowUsage();
}

} // namespace korvane
