// File and directory services: existence, handles, the current drive and directory, and a
// directory search that keeps its own search record.
#pragma once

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

std::int16_t FindFirst(const ByteString& pattern, int attributes);
std::int16_t FindNext();
ByteString FoundName();
// The found entry's attribute bits: a directory's has 10h.
std::uint8_t FoundAttribute();

// Abandons any search, so tests can start each case clean.
void ResetFileServices();

} // namespace korvane
