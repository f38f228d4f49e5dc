// Target processing: the named file, or every match of a wildcard file name.
#pragma once

namespace korvane {

void ComputeCurrentPath();
void ProcessTargets();
// Whether the whole command line, as DOS reads it, names an existing file; settles FileSpec,
// DoRedate and DoTest as ChooseJobs does.
bool CommandLineNamesAFile();

// When the host hands over several arguments that each name an existing file, and their joined
// text, as DOS reads it, names none, each file is its own target, in the order given, with the
// job its own name implies and the options of the whole command line; a file whose name implies
// no job is passed over, and when none has one the no-action screen is shown. False, with
// nothing done, for every other command line.
bool ProcessSeveralFiles();

} // namespace korvane
