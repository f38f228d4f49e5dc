// The host's side of the DOS view: its drives and working directory, its directories listed and
// their entries looked at, and regular files opened, read at an offset, stamped and closed. Paths
// and names here are the host's own; the DOS rules (8.3 names, attributes, error numbers chosen
// for a caller) stay in the shared files. Each host has its own implementation of this header.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// What a host entry is, as far as the DOS view cares.
enum class HostKind : std::uint8_t {
    Regular,
    Directory,
    Outside, // FIFOs, sockets, devices, links dangling or not followed: never opened or listed
    Unknown, // the listing could not tell; a look decides
};

// What a look at an entry, or at an open file, gives.
struct HostFileInfo {
    HostKind kind = HostKind::Outside;
    bool writable = false;     // the host would let someone write it: not read-only to DOS
    bool mayWrite = false;     // this process may open it for writing, as its permissions tell
    std::uint64_t size = 0;    // bytes
    std::int64_t modified = 0; // last-write time, seconds since the epoch
};

// A directory as listed: its host path, and where the host allows it, a handle through which
// names in it are found without walking the whole path again (-1 when there is none).
struct HostDirectory {
    std::string path;
    std::intptr_t handle = -1;
    std::int64_t changedSeconds = 0; // the directory's own last change when it was listed
    std::int64_t changedNanoseconds = 0;
};

struct HostListedEntry {
    std::string name;
    bool hidden = false;    // the host's own convention for entries kept out of sight
    bool infoKnown = false; // the listing had to look at it already (links, unknown kinds)
    bool link = false;      // a link to another entry: told for every one that leads to a folder
    HostFileInfo info;      // kind always; the rest when infoKnown
    std::string shortName;  // the 8.3 name the host keeps for it, where it keeps one
};

// When an entry came into its directory: its birth time where the file system keeps one,
// otherwise the number the host gave the file (an inode number).
struct HostArrival {
    bool born = false;
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    std::uint64_t serial = 0;
};

// Drives: numbers count from 0 for A; NoHostDrive stands for none.
inline constexpr std::uint8_t NoHostDrive = 26;
// The drive the working directory lies on; NoHostDrive where it lies on none (a network path
// that no drive letter names), so that no other drive's folder is taken for it.
std::uint8_t HostCurrentDrive();
// The host path of a drive's root; false when the host has no such drive.
bool HostDriveRoot(std::uint8_t drive, std::string& root);
// The host path of an entry of a directory.
std::string HostChildPath(const std::string& directory, const std::string& name);
// The working directory of a drive as its components below the root; false when it can't be
// named (it was removed, or lies outside every drive).
bool HostWorkingDirectory(std::uint8_t drive, std::vector<std::string>& components);

// Lists a directory, "." and ".." left out, entries outside the view too, handing each entry to
// visit as it is read: a folder of 100,000 entries is never held whole beside what is made of it.
// An unreadable directory gives false and no entries; directory is filled before the first.
bool HostListDirectory(const std::string& path, HostDirectory& directory,
                       const std::function<void(HostListedEntry&)>& visit);
void HostReleaseDirectory(HostDirectory& directory);
// Whether the directory changed since it was listed; false when that can't be told.
bool HostDirectoryChanged(const HostDirectory& directory);
// Looks at an entry of a directory, following the links the host follows; false when it is not
// there.
bool HostLookAt(const HostDirectory& directory, const std::string& name, HostFileInfo& info);

// Finds one entry of a directory by its exact name, without listing the directory, and gives it
// as a listing would (looked at, links followed where the host follows them; a link dangling or
// not followed is outside the view). False when the directory holds no such entry, or the name is
// none an entry could have ("", ".", "..", a name holding a separator).
bool HostFindEntry(const HostDirectory& directory, const std::string& name, HostListedEntry& entry);
// Hands each name of a directory to visit, "." and ".." left out, without looking at any entry;
// false when the directory can't be read.
bool HostReadNames(const HostDirectory& directory,
                   const std::function<void(std::string_view)>& visit);
// When an entry came into the directory (a link's own, not its target's); false when it is gone.
bool HostArrivalOf(const HostDirectory& directory, const std::string& name, HostArrival& arrival);

// Files. A handle is the host's own; NoHostFile stands for none.
using HostFile = std::intptr_t;
inline constexpr HostFile NoHostFile = -1;

enum class HostAccess : std::uint8_t { Read, Write, ReadWrite };
// Sharing as DOS asks for it; a host without file sharing may take every mode as deny none.
enum class HostSharing : std::uint8_t { Compatibility, DenyAll, DenyWrite, DenyRead, DenyNone };

// Opens an existing regular file of a directory without ever creating, truncating or blocking,
// and looks at what was opened. followLink is for a name that the listing saw as a link, or
// could not tell: the name is looked at first and a link there is followed. Otherwise a link
// found at the name is never followed, and the open fails as for a file outside the view. Gives
// 0, or the DOS error for the failure; the open file is kept only when it is regular and, for
// writing, writable. Reads may leave the file's last-access time alone.
std::int16_t HostOpenFile(const HostDirectory& directory, const std::string& name,
                          HostAccess access, HostSharing sharing, bool followLink, HostFile& file,
                          HostFileInfo& info);
// Looks again at an open file: what it is now, its size and stamp. False when the host can't.
bool HostLookAtOpenFile(HostFile file, HostFileInfo& info);
// Reads up to count bytes at offset; the count read (0 at the end), or -1 on a failure.
long HostReadAt(HostFile file, std::uint8_t* buffer, std::size_t count, std::uint64_t offset);
// Sets the last-write time of an open file and leaves its other times alone; 0 once the file
// is seen to hold it, or a DOS error.
// A file opened for reading takes it too, where its owner runs the program (or one the host
// lets set any file's times).
std::int16_t HostSetModified(HostFile file, std::int64_t seconds);
void HostCloseFile(HostFile file);
// Shares an open file anew, as an open of it in this mode would: the same file, in place of
// file. Gives 0, or the DOS error that such an open would meet now (file is then as it was). A
// host without file sharing has nothing to do.
std::int16_t HostShareFile(HostFile& file, HostSharing sharing);

// Reading ahead: files about to be opened for reading are opened, looked at and their first
// bytes read while the caller works on others, where the host can do that concurrently, and
// otherwise each when it is taken. Requests are taken one at a time, in the order asked, and
// each gives what HostOpenFile for reading (a link never followed) and then HostReadAt at
// offset 0 would give.
struct HostAheadResult {
    std::int16_t error = 0; // the open's: the file is open only when it is 0
    HostFile file = NoHostFile;
    HostFileInfo info;
    long read = -1; // bytes read into the request's buffer, or -1 when the read failed
    // A file longer than count: its last tailCount bytes, from tailAt on, where the host read
    // them ahead too (tailRead is -1 where it did not).
    std::uint64_t tailAt = 0;
    long tailRead = -1;
};
// Asks for a file of a directory, to be read into buffer (and its tail into tail), which stay the
// caller's to keep until the request is taken or dropped. False when the host holds as many
// requests as it can.
bool HostAskAhead(const HostDirectory& directory, const std::string& name, std::uint8_t* buffer,
                  std::size_t count, std::uint8_t* tail = nullptr, std::size_t tailCount = 0);
// The oldest request's result, waiting for it where needed; only with a request asked.
HostAheadResult HostTakeAhead();
// What a request not yet taken gave, index places after the oldest, where the host has finished
// it, its tail read too, and the open succeeded; false, without a wait, where it has not. The
// file stays the request's until it is taken.
bool HostPeekAhead(std::size_t index, HostAheadResult& result);
// Drops every request not taken yet, closing what they opened.
void HostDropAhead();
// The same for reads of a file open for reading, at offsets the caller will come to: asked,
// taken in the order asked (the count read, or -1), or dropped, the file left open.
bool HostAskReadAt(HostFile file, std::uint8_t* buffer, std::size_t count, std::uint64_t offset);
long HostTakeReadAt();
void HostDropReadsAt();

// Whether the host call that failed last failed for want of descriptors, the process's or the
// system's; asked right after the failure.
bool HostShortOfDescriptors();

// Forgets what the file side learned in a run (who runs it, which opens the host refused), as at
// the start of a run.
void HostResetFiles();

} // namespace korvane
