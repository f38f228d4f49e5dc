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
// Whether the current directory lies on a drive; a host may start the program in a folder that
// no drive letter names (a network path), where no name can be resolved.
Flag CurrentDirectoryOnADrive();
ByteString CurrentDirectory(const ByteString& drive);
// Makes a folder the current directory of its drive (never a folder link by its own name);
// FlagFalse when it can't be. LeaveFolders gives every drive back the directory it started in.
Flag ChangeDirectory(const ByteString& path);
void LeaveFolders();

// The program's directory search runs in this record, which nothing else uses: other file work
// between two of its steps leaves it alone. FoundName is the name it found last.
DosSearchRecord& DirSearch();
ByteString FoundName();

// Abandons any search, so tests can start each case clean.
void ResetFileServices();

} // namespace korvane
