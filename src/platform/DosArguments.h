// The program's arguments in DOS terms: an argument that names a host file in the host's own way
// is handed on as the DOS path of that file, so every later step sees what the DOS form of the
// same command would give.
#pragma once

#include "support/ByteString.h"

namespace korvane {

// An argument written as a host path that names an existing file or directory becomes its DOS
// path, with the DOS view's name for each entry: from the drive's root when the host path is
// absolute (C:\HOME\ME\ZIPS\SUB\B.ZIP), from the working directory otherwise (SUB\B.ZIP). Every
// other argument, options included, is handed on as it is.
ByteString DosFormOfArgument(const ByteString& argument);

// Whether an argument, read as a host path whatever its form, names an existing host entry that
// is not a directory; its DOS path then, made as above.
bool DosPathOfHostFile(const ByteString& argument, ByteString& dosPath);

} // namespace korvane
