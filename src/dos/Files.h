// File and directory services: existence, handles, the current drive and directory, and a
// directory search that keeps its own search record.
#pragma once

#include "dos/Dos.h"
#include "support/ByteString.h"

#include <cstdint>

namespace korvane {

Flag FileExists(const ByteString& name);
std::int16_t OpenFile(const ByteString& name, int access, int sharing);
void ReadBlock(std::int16_t handle, ByteString& buffer);
void CloseFile(std::int16_t handle);
int CurrentDriveLetter();
ByteString CurrentDirectory(const ByteString& drive);

// The program's directory search runs in this record, which nothing else uses: other file work
// between two of its steps leaves it alone. FoundName is the name it found last.
DosSearchRecord& DirSearch();
ByteString FoundName();

// Abandons any search, so tests can start each case clean.
void ResetFileServices();

} // namespace korvane
