// The command line as DOS hands it to the program, made from the arguments the host gave.
#pragma once

#include "dos/DosArguments.h"
#include "support/ByteString.h"

#include <vector>

namespace korvane {

// What one of the host's arguments names, looked at once for the whole run: its form in the
// command tail alone (DosFormOfArgument), whether that may name a file (neither blank nor an
// option), and what it names read as a host path whatever its form, with the DOS path of that
// (DosPathOfHostEntry).
struct ArgumentReading {
    ByteString form;
    bool mayNameAFile = false;
    HostEntryNamed named = HostEntryNamed::Nothing;
    ByteString dosPath;
};

std::vector<ArgumentReading> ReadArguments();

// The command tail: the program's arguments joined with single blanks, from the first byte
// that is neither a blank nor a TAB. An argument that names a host file or directory in the
// host's own way comes as its DOS path (DosFormOfArgument). Among several that may name files,
// so does every one that names a host entry, whatever its form: the text a host name would join
// into is never read as a DOS path. Every other one comes as it is.
ByteString CommandTailOf(const std::vector<ArgumentReading>& readings);

} // namespace korvane
