// The command line as DOS hands it to the program, made from the arguments the host gave.
#pragma once

#include "support/ByteString.h"

namespace korvane {

// An argument that is neither blank nor an option: one that may name a file.
bool MayNameAFile(const ByteString& argument);

// The command tail: the program's arguments joined with single blanks, from the first byte
// that is neither a blank nor a TAB. An argument that names a host file or directory in the
// host's own way comes as its DOS path (DosFormOfArgument). Among several that may name files,
// so does every one that names a host entry, whatever its form: the text a host name would join
// into is never read as a DOS path. Every other one comes as it is.
ByteString CommandTail();

} // namespace korvane
