// The DOS view of the host's file system: what it knows of each host directory (the entries found
// by name, or a whole listing read once per run), the DOS names it gives them, and the resolution
// of DOS paths to host paths.
#pragma once

#include "dos/DosNames.h"
#include "host/HostFiles.h"
#include "support/ByteString.h"

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace korvane {

struct DosEntry {
    std::string hostName;
    DosPlaces places; // the DOS name, held only in its places: a listing may hold 100,000
    bool isDirectory = false;
    bool hidden = false;         // kept out of sight by the host's convention: DOS's hidden bit
    bool detailsRead = false;    // attribute, size and stamp below are known
    bool readWhenListed = false; // read with the listing or when found by name, not by a search
    bool gone = false;           // the entry vanished or became something outside the view
    bool link = false;           // a link to a folder: never made a current directory by its name
    std::uint8_t attribute = 0;
    std::uint32_t size = 0;
    std::int64_t modified = 0; // host seconds
};

struct DosListing {
    // The directory itself, held for the run so a name in it is found without walking its whole
    // path again, and its last change when it was read.
    HostDirectory directory;
    // Whole: every entry of the directory, read in one listing, in the byte order of host
    // names. Otherwise only the entries found by name so far, in the order they were found; an
    // entry never moves or goes away, so references to entries stay valid for the run.
    bool whole = false;
    bool readable = true; // a whole listing: the directory could be read
    std::deque<DosEntry> entries;
    // The entries' numbers in the order of their host names (only entries found by name: a whole
    // listing's are in that order themselves) and of their DOS names (none when the entries are
    // in that order too): a run given thousands of names looks each one up.
    std::vector<std::uint32_t> byHostName;
    std::vector<std::uint32_t> byDosName;
    bool inDosOrder = false; // a whole listing's entries are in the order of their DOS names
    bool namesRead = false;  // found by name: the directory's names were read to find or name one
};

// The listing in which names of a host directory are looked up: the whole one once it was read,
// otherwise the entries found by name. Listings are numbered for the run, and a number stays
// valid until ResetDosView.
std::uint32_t ListingOf(const std::string& hostPath);
// The whole listing of a host directory, read once per run; an unreadable directory lists as
// empty.
std::uint32_t WholeListingOf(const std::string& hostPath);
DosListing* ListingByNumber(std::uint32_t number);
// The entry of a listing that a typed name means: the one whose DOS name it is ("NAME." is NAME
// without extension), else the one whose host name is exactly as typed, all upper-case, all
// lower-case, or else the first that equals it ignoring case. A name that exists as typed, or
// as the one case variant that decides, is found without reading the directory; otherwise the
// whole listing is read, and listing then names it. A whole listing whose directory changed since
// it was read is read anew on a miss. In a directory that can't be read, the names found as
// typed are all there is. Gives -1 when nothing matches.
long FindEntry(std::uint32_t& listing, const std::string& typed);

// Reads an entry's attribute, size and stamp once; false when the entry is gone.
bool ReadEntryDetails(const DosListing& listing, DosEntry& entry);
// Takes them from a look at the file the entry names (a search looks by opening it); false, and
// the entry is gone, when that is outside the view.
bool TakeEntryDetails(DosEntry& entry, const HostFileInfo& info);

// The DOS name of the entry of a host directory with exactly this host name; false when the
// directory holds no such entry in the view. seen, when given, is the host's look at that entry
// made just now, taken in place of another.
bool DosNameOfHostEntry(const std::string& hostDirectory, const std::string& hostName,
                        std::string& dosName, const HostListedEntry* seen = nullptr);

// A DOS path split into the listing of its directory and its last component, as typed. A last
// component with wildcards comes with the whole listing.
struct DosLocation {
    std::uint32_t listing = 0;
    std::string last;
};

// A DOS path located, whether its last component holds a wildcard, and the entry it names: -1
// when none has that name (or it is empty, or a search pattern's with a wildcard, which names no
// one entry).
struct ResolvedPath {
    DosLocation location;
    bool wildcards = false;
    long index = -1;
};

// Resolves every component of a DOS path but the last, then finds the entry the last one names;
// 0, or the DOS error (3 for a missing directory).
std::int16_t ResolveDosPath(const ByteString& path, bool isPattern, ResolvedPath& resolved);

// The current directory of a drive (0 is A) as DOS names joined by "\", empty at the root; 0 or
// 3.
std::int16_t CurrentDosDirectory(std::uint8_t drive, std::string& path);

// The last path resolved from a drive's root ("C:\DIR\NAME.ZIP", as typed) with the walk to its
// directory, for as long as no listing is read anew. A wildcard run resolves each match three
// times (the existence check, the open, the stamp's open), all in one directory: walking that
// again for each would cost more than the rest of the run.
struct DosKeptWalk {
    ByteString directory; // with its last "\"; empty when none is kept
    std::uint32_t listing = 0;
    ByteString path; // empty when it names no one entry
    ResolvedPath resolved;
    // The entry a wildcard search found last, in its listing: the name the run resolves next is
    // most often its own, and is then found without looking it up among thousands.
    std::uint32_t foundListing = 0;
    long found = -1;
};
DosKeptWalk& KeptWalk();

// The current directory a program made a drive's own, as host names below its root; a drive not
// named here has the host's working directory.
using DosMadeCurrent = std::map<std::uint8_t, std::vector<std::string>>;
DosMadeCurrent& MadeCurrentDirectories();
// The host's working directory of each drive asked so far, in the same form: asked once per run,
// since a run given thousands of names reads each one from it.
DosMadeCurrent& AskedWorkingDirectories();

void ResetDosView();

} // namespace korvane
