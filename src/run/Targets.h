// Target processing: the named file, or every match of a wildcard file name.
#pragma once

namespace korvane {

void ComputeCurrentPath();
// The named file, every match of a wildcard, or a whole tree; CurrentPath already computed.
void ProcessTargets();
// Whether the whole command line, as DOS reads it, names an existing file; settles FileSpec,
// DoRedate and DoTest as ChooseJobs does.
bool CommandLineNamesAFile();

// When the host hands over several arguments that each name an existing host entry, they are the
// shell's list, whatever their joined text would read as: each file is its own target, by its DOS
// name, in the order given, with the job its own name implies and the options of the whole
// command line. A file whose name implies no job and a directory are passed over, and when none
// has a job the no-action screen is shown. An entry outside the view (a FIFO, a socket, a device)
// is not found, and so is the one that a single host path names. False, with nothing done, for
// every other command line.
bool ProcessSeveralFiles();

} // namespace korvane
