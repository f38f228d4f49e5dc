// The DOS services this program uses, provided over the host's file system.
//
// The host's file system appears as drive C:, whose root is the host's "/". Paths use "\",
// names are 8.3 DOS names (long host names get stable aliases), matched without regard to case.
// Every service returns 0 or a DOS error number, never prompts, and never creates, truncates or
// writes the bytes of a file.
#pragma once

#include "support/ByteString.h"
#include "support/DosErrors.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvane {

// Attribute bits of a directory entry.
inline constexpr std::uint8_t DosReadOnly = 0x01;
inline constexpr std::uint8_t DosHidden = 0x02;
inline constexpr std::uint8_t DosSystem = 0x04;
inline constexpr std::uint8_t DosDirectory = 0x10;
inline constexpr std::uint8_t DosArchive = 0x20;

// Open mode byte: sharing * 16 + access.
inline constexpr std::uint8_t DosAccessRead = 0;
inline constexpr std::uint8_t DosAccessWrite = 1;
inline constexpr std::uint8_t DosAccessReadWrite = 2;
inline constexpr std::uint8_t DosShareCompatibility = 0;
inline constexpr std::uint8_t DosShareDenyWrite = 2;
inline constexpr std::uint8_t DosShareDenyNone = 4;

// A search record in DOS's published layout: search state, then the found entry. It holds no
// pointer: the state names the search by numbers only.
#pragma pack(push, 1)
struct DosSearchRecord {
    std::uint8_t state[21];
    std::uint8_t attribute;
    std::uint16_t time; // DosTime
    std::uint16_t date; // DosDate
    std::uint32_t size;
    char name[13]; // at most 12 bytes, then a zero byte
};
#pragma pack(pop)
static_assert(sizeof(DosSearchRecord) == 43);

// Puts the DOS view back to a fresh run: closes every handle and every file held or read ahead,
// forgets directory listings, takes the working directory and the time zone anew, makes the
// default search record current and clears the device-error handler.
void ResetDos();

// Files. Handles given out are 5 or above. Open never creates, truncates or writes a file; a
// directory gives 5, a FIFO, socket or device 2 (they are outside the view, and are never opened).
// A file without any write-permission bit opened for writing gives 5, whoever runs the program.
// A name the listing saw as a file is opened as it is, never through a link put there since.
// The host file a handle read through is kept when the handle closes, and the next open of the
// same entry gets that very file back (a stamp after a walk lands on the file walked).
std::int16_t DosOpen(const ByteString& name, std::uint8_t mode, std::int16_t& handle);
// Reads up to count bytes from the handle's position on; read tells how many came (fewer at the
// end of the file).
std::int16_t DosRead(std::int16_t handle, std::uint8_t* buffer, std::uint16_t count,
                     std::uint16_t& read);
std::int16_t DosClose(std::int16_t handle);
// The last-write stamp in local time, as the file has it now; a host time outside what DosDate
// holds reads as the nearest stamp it holds. Setting changes the last-write time only, on a handle
// of any access; a date or time that names no real moment (month 13, day 30 of February, minute 60)
// is refused with 13.
std::int16_t DosGetFileStamp(std::int16_t handle, std::uint16_t& date, std::uint16_t& time);
std::int16_t DosSetFileStamp(std::int16_t handle, std::uint16_t date, std::uint16_t time);

// Directory search, in a search record: the current one unless another is named. Find first
// gives 2 when nothing matches and 3 when the pattern is empty or a directory of it is missing or
// holds a wildcard; it reads at most the first 79 bytes of the pattern. Find next gives 18 at the
// end. A last component without wildcards finds the one entry a path of that name opens (its DOS
// name, else a host name typed in any case). Names come in the byte order of host names; the
// listing behind a search is read once per run. A search looks at a file by opening it (the open
// that the next open of it, a handle's or a walk's, takes over), and opens and reads its next
// matches ahead.
DosSearchRecord* DosCurrentSearchRecord();
void DosSetCurrentSearchRecord(DosSearchRecord* record);
std::int16_t DosFindFirst(const ByteString& pattern, std::uint8_t attributes,
                          DosSearchRecord& record = *DosCurrentSearchRecord());
std::int16_t DosFindNext(DosSearchRecord& record = *DosCurrentSearchRecord());
// A list of files named one by one, worked on in its order, the one at next about to be: its
// files are opened and read ahead as a search's next matches are, so a look at each by its name
// (find first) takes the open asked for it, as a search takes the one of its match. An empty name
// is one not worked on that way, passed over.
void DosReadAhead(const std::vector<ByteString>& names, std::size_t next);

// Drive and directory. Drive numbers: 0 is A. For the directory query, 0 is the current drive
// and 1 is A; the path comes without drive and without its leading "\". A working directory that
// can't be named (it was removed) gives 3 here and for every relative path: nothing is ever
// taken to mean the root instead. Another drive than C: gives 15. A working directory that lies
// on no drive (a network path that no letter names) makes DosNoDrive the current drive, which
// has no root and no directory: every name without a drive letter then resolves to nothing.
inline constexpr std::uint8_t DosNoDrive = 26;
std::uint8_t DosCurrentDrive();
std::int16_t DosCurrentDirectory(std::uint8_t drive, ByteString& path);
// Makes the folder a path names the current directory of its drive, as DOS's change of directory
// does: the current drive stays, and the host's own working directory is never changed. A folder
// link is never made current by its own name, so a walk from folder to folder by their names
// never loops ("." and ".." step as always; a link on the way to a folder beyond it is followed).
// 0, or 3 when the path names no folder that can be made current.
std::int16_t DosSetCurrentDirectory(const ByteString& path);
// Gives every drive the host's working directory as its current directory again, as at the start.
void DosReturnToHostDirectories();

// System.
std::uint8_t DosMajorVersion();
std::uint8_t DosCountryDateFormat(); // 0 month first, 1 day first, 2 year first
void DosGetTime(std::uint8_t& hour, std::uint8_t& minute, std::uint8_t& second,
                std::uint8_t& hundredths);
void DosGetDate(std::uint16_t& year, std::uint8_t& month, std::uint8_t& day);

// The hook by which the process answers device errors itself. The handler gets the device
// error's number and gives the action: 0 ignore, 1 retry, 2 abort, 3 fail.
using DosDeviceErrorHandler = std::uint8_t (*)(std::uint16_t deviceError);
DosDeviceErrorHandler DosGetDeviceErrorHandler();
void DosSetDeviceErrorHandler(DosDeviceErrorHandler handler);
// For tests: the next file operation meets this device error (the handler is asked, and the
// operation fails with 21; a close still releases its handle).
void DosInjectDeviceError(std::uint16_t deviceError);

} // namespace korvane
