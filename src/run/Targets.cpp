#include "run/Targets.h"

#include "platform/DosArguments.h"
#include "platform/Process.h"
#include "redate/Redate.h"
#include "run/RunFlow.h"
#include "run/RunState.h"
#include "sfxtest/SelfExtractorTest.h"
#include "support/Files.h"
#include "support/Text.h"

namespace korvane {

namespace {

// Ordinary files only: hidden and system files, directories and the volume label are skipped.
constexpr int OrdinaryFiles = 0;

bool IsWildcard(const ByteString& spec) {
    return Instr(spec, "?") > 0 || Instr(spec, "*") > 0;
}

void ProcessOneFile() {
    Run.TargetFile = Run.FileSpec;
    Run.SlashPos = static_cast<std::int16_t>(InstrRev(Run.TargetFile, "\\"));
    if (Run.DoRedate != FlagFalse) {
        RedateArchive();
    }
    if (Run.DoTest != FlagFalse) {
        TestSelfExtractor();
    }
}

// Every match is redated, in the order the search gives them; the test never runs here.
void ProcessMatches() {
    Run.SlashPos = static_cast<std::int16_t>(InstrRev(Run.FileSpec, "\\"));
    for (std::int16_t status = FindFirst(Run.FileSpec, OrdinaryFiles); status == 0;
         status = FindNext()) {
        Run.TargetFile.assign(Run.DirPart).append(FoundName()); // in the room it has
        RedateArchive();
    }
}

// An argument that is neither blank nor an option: one that may name a file.
bool MayNameAFile(const ByteString& argument) {
    const ByteString form = LTrim(RTrim(DosFormOfArgument(argument)));
    return !form.empty() && form[0] != '/';
}

// The DOS paths of the host files the arguments name one by one, options left out; empty unless
// there are at least two and every one names an existing file.
std::vector<ByteString> FilesNamedOneByOne() {
    std::vector<ByteString> files;
    for (const ByteString& argument : HostArguments()) {
        if (!MayNameAFile(argument)) {
            continue;
        }
        ByteString dosPath;
        if (!DosPathOfHostFile(argument, dosPath)) {
            return {};
        }
        files.push_back(UpperCase(dosPath));
    }
    return files.size() >= 2 ? files : std::vector<ByteString>{};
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
    ComputeCurrentPath();
    int lastSlash = InstrRev(Run.FileSpec, "\\");
    if (lastSlash < 1) {
        Run.FileSpec = Run.CurrentPath + Run.FileSpec;
        Run.DirPart = Run.CurrentPath;
    } else {
        Run.DirPart = LeftOf(Run.FileSpec, lastSlash);
    }
    if (IsWildcard(Run.FileSpec)) {
        ProcessMatches();
    } else {
        ProcessOneFile();
    }
}

bool ProcessSeveralFiles() {
    const std::vector<ByteString> files = FilesNamedOneByOne();
    if (files.empty() || CommandLineNamesAFile()) {
        return false;
    }
    bool anyJob = false;
    for (const ByteString& file : files) {
        ChooseJobsFor(FileSpecOf(file));
        if (Run.DoRedate != FlagFalse || Run.DoTest != FlagFalse) {
            anyJob = true;
            ProcessTargets();
        }
    }
    if (!anyJob) {
        ShowNoAction();
    }
    return true;
}

} // namespace korvane
