// The run state: one program-wide record for the whole run.
#pragma once

#include "run/CommandTail.h"
#include "support/ByteString.h"

#include <cstdint>
#include <vector>

namespace korvane {

struct RunState {
    std::vector<ArgumentReading> Arguments; // the host's arguments, each looked at once
    ByteString CommandLine;                 // the command tail, upper-cased
    // The options, found once in the whole CommandLine; "/S" is the tree's.
    bool RedateOption = false;
    bool TestOption = false;
    ByteString FileSpec; // the target file name, completed by target processing
    Flag DoRedate = FlagFalse;
    Flag DoTest = FlagFalse;
    Flag DoTree = FlagFalse; // FileSpec is looked for in its folder and in every folder below it
    int ExitCode = 0;        // the low 8 bits are returned
    std::uint8_t TextColour = 7;
    std::uint8_t BannerColour = 112;
    ByteString CurrentPath;    // current drive and directory, ending in "\"
    ByteString DirPart;        // directory prefix of FileSpec through its last "\"
    ByteString TargetFile;     // path of the file being processed
    std::int16_t SlashPos = 0; // position of the last "\" in TargetFile
};

extern RunState Run;

// Puts the run state back to its start-up values.
void ResetRunState();

// Records the code the process returns when it ends; the value recorded last counts.
void SetExitCode(int code);

} // namespace korvane
