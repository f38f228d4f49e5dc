#include "run/Targets.h"

#include "dos/DosArguments.h"
#include "dos/Files.h"
#include "host/Process.h"
#include "redate/Redate.h"
#include "run/CommandTail.h"
#include "run/RunFlow.h"
#include "run/RunState.h"
#include "run/Tree.h"
#include "sfxtest/SelfExtractorTest.h"
#include "support/Text.h"

namespace korvane {

namespace {

// Ordinary files only: hidden and system files, directories and the volume label are skipped.
constexpr int OrdinaryFiles = 0;

bool IsWildcard(const ByteString& spec) {
    return Instr(spec, "?") > 0 || Instr(spec, "*") > 0;
}

// A DOS path as the file specification of that file itself: "NAME." is NAME, where NAME alone
// would get ".ZIP" added and name another file.
ByteString AsItself(const ByteString& dosPath) {
    const bool hasExtension = dosPath.find('.', dosPath.rfind('\\') + 1) != ByteString::npos;
    return hasExtension ? dosPath : dosPath + ".";
}

// The entries the arguments name one by one, options left out; empty unless every one names an
// existing host entry and there are at least two, or the one is a host path to an entry outside
// the view, which no reading of its DOS form may find.
std::vector<ArgumentReading> EntriesNamedOneByOne() {
    std::vector<ArgumentReading> entries;
    bool outsideByPath = false;
    const std::vector<ByteString>& arguments = HostArguments();
    for (std::size_t i = 0; i < Run.Arguments.size(); ++i) {
        const ArgumentReading& reading = Run.Arguments[i];
        if (!reading.mayNameAFile) {
            continue;
        }
        if (reading.named == HostEntryNamed::Nothing) {
            return {};
        }
        outsideByPath =
            outsideByPath || (reading.named == HostEntryNamed::Outside && IsHostPath(arguments[i]));
        entries.push_back(reading);
        entries.back().dosPath = AsItself(UpperCase(reading.dosPath));
    }
    return entries.size() >= 2 || outsideByPath ? entries : std::vector<ArgumentReading>{};
}

// A file specification completed with the current path when it names no directory.
ByteString Completed(const ByteString& fileSpec) {
    return InstrRev(fileSpec, "\\") < 1 ? Run.CurrentPath + fileSpec : fileSpec;
}

void CompleteFileSpec() {
    const int lastSlash = InstrRev(Run.FileSpec, "\\");
    Run.FileSpec = Completed(Run.FileSpec);
    Run.DirPart = lastSlash < 1 ? Run.CurrentPath : LeftOf(Run.FileSpec, lastSlash);
}

// The files of the list that a redate looks at by their names, in the list's order: each
// entry's file specification, empty for one no redate looks at.
std::vector<ByteString> RedatedNames(const std::vector<ArgumentReading>& entries) {
    std::vector<ByteString> names;
    for (const ArgumentReading& entry : entries) {
        ChooseJobsFor(FileSpecOf(entry.dosPath));
        const bool redated = entry.named == HostEntryNamed::File && Run.DoTree == FlagFalse &&
                             Run.DoRedate != FlagFalse;
        names.push_back(redated ? Completed(Run.FileSpec) : ByteString());
    }
    return names;
}

} // namespace

bool CommandLineNamesAFile() {
    ChooseJobs();
    ComputeCurrentPath();
    const bool named = InstrRev(Run.FileSpec, "\\") > 0;
    return FileExists(named ? Run.FileSpec : Run.CurrentPath + Run.FileSpec) != FlagFalse;
}

void ComputeCurrentPath() {
    ByteString letter = CharOf(CurrentDriveLetter());
    ByteString directory = CurrentDirectory(letter);
    // Without a nameable directory the path stays drive-relative, so a relative name is
    // never taken to mean the root.
    ByteString path = directory.empty() ? letter + ":" : letter + ":" + directory + "\\";
    int kept = CollapseRuns(path, "\\");
    Run.CurrentPath = LeftOf(path, kept);
}

void ProcessTargets() {
    CompleteFileSpec();
    Run.SlashPos = static_cast<std::int16_t>(InstrRev(Run.FileSpec, "\\"));
    if (Run.DoTree != FlagFalse) {
        ProcessTree();
        return;
    }
    if (!IsWildcard(Run.FileSpec)) {
        Run.TargetFile = Run.FileSpec;
        if (Run.DoRedate != FlagFalse) {
            RedateArchive(Run.TargetFile, Run.TargetFile, Run.SlashPos, Run.FileSpec,
                          Run.TextColour);
        }
        // The process tells its caller the verdict through its exit code.
        if (Run.DoTest != FlagFalse && TestSelfExtractor(Run.TargetFile, Run.TextColour)) {
            SetExitCode(1);
        }
        return;
    }
    // Every match is redated, in the order the search gives them; the test never runs here.
    for (std::int16_t status = DosFindFirst(Run.FileSpec, OrdinaryFiles, DirSearch()); status == 0;
         status = DosFindNext(DirSearch())) {
        Run.TargetFile.assign(Run.DirPart).append(FoundName()); // in the room it has
        RedateArchive(Run.TargetFile, Run.TargetFile, Run.SlashPos, Run.FileSpec, Run.TextColour);
    }
}

bool ProcessSeveralFiles() {
    const std::vector<ArgumentReading> entries = EntriesNamedOneByOne();
    if (entries.empty()) {
        return false;
    }
    bool anyJob = false;
    // The list is known whole: the files after the one worked on are read meanwhile.
    const std::vector<ByteString> redated = RedatedNames(entries);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const ArgumentReading& entry = entries[i];
        DosReadAhead(redated, i);
        if (entry.named == HostEntryNamed::Directory) {
            continue; // no file to work on, as no search finds one
        }
        ChooseJobsFor(FileSpecOf(entry.dosPath));
        if (Run.DoRedate == FlagFalse && Run.DoTest == FlagFalse) {
            continue;
        }
        anyJob = true;
        if (entry.named == HostEntryNamed::Outside) {
            CompleteFileSpec();
            // Its path is only shown: a look for it could find another file.
            ReportNotFound(Run.FileSpec, Run.TextColour);
        } else {
            ProcessTargets();
        }
    }
    if (!anyJob) {
        ShowNoAction();
    }
    return true;
}

} // namespace korvane
