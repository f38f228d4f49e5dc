// The program's arguments in DOS terms: an argument that names a host file in the host's own way
// is handed on as the DOS path of that file, so every later step sees what the DOS form of the
// same command would give.
#pragma once

#include "support/ByteString.h"

namespace korvane {

// What an argument names on the host.
enum class HostEntryNamed {
    Nothing, // no existing entry, or one whose path can't be named
    File,
    Directory,
    Outside, // an entry outside the DOS view: a FIFO, a socket, a device
};

// An argument written as a host path that names an existing entry becomes its DOS path, with the
// DOS view's name for each entry: from the drive's root when the host path is absolute
// (C:\HOME\ME\ZIPS\SUB\B.ZIP), from the working directory otherwise (SUB\B.ZIP). An entry outside
// the view stands there as the DOS name a file of its name would have alone in its directory:
// its host name never becomes DOS path syntax, and that path is only to be shown. Every other
// argument, options included, is handed on as it is.
ByteString DosFormOfArgument(const ByteString& argument);

// Whether an argument is written as a host path that names an existing entry.
bool IsHostPath(const ByteString& argument);

// What an argument, read as a host path whatever its form, names; its DOS path then, made as
// above.
HostEntryNamed DosPathOfHostEntry(const ByteString& argument, ByteString& dosPath);

// Both readings of one argument at one look: what DosPathOfHostEntry gives, and the form
// DosFormOfArgument gives.
HostEntryNamed ReadHostArgument(const ByteString& argument, ByteString& dosPath, ByteString& form);

} // namespace korvane
