// The DOS view of the host's file system: directory listings read once per run, and the
// resolution of DOS paths to host paths.
#pragma once

#include "platform/DosNames.h"
#include "platform/HostFiles.h"
#include "support/ByteString.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace korvane {

struct DosEntry {
    std::string hostName;
    std::string dosName;
    DosPlaces places;
    bool isDirectory = false;
    bool hidden = false;         // kept out of sight by the host's convention: DOS's hidden bit
    bool detailsRead = false;    // attribute, size and stamp below are known
    bool readWhenListed = false; // they were read with the listing (links), not by a search
    bool gone = false;           // the entry vanished or became something outside the view
    std::uint8_t attribute = 0;
    std::uint32_t size = 0;
    std::int64_t modified = 0; // host seconds
};

struct DosListing {
    // The directory itself, held for the run so a name in it is found without walking its whole
    // path again, and its last change when it was read.
    HostDirectory directory;
    std::vector<DosEntry> entries; // in the byte order of host names
    std::unordered_map<std::string, std::uint32_t> byDosName;
    std::unordered_map<std::string, std::uint32_t> byHostUpper; // the first of equal ones
};

// The listing of a host directory; an unreadable directory lists as empty. Listings are numbered
// for the run, and a number stays valid until ResetDosView.
std::uint32_t ListingOf(const std::string& hostPath);
DosListing* ListingByNumber(std::uint32_t number);
// How many listings the run has read: the count grows whenever a directory is read, or read anew.
std::uint32_t ListingsRead();

// The entry of a listing that a typed name means: the one with that DOS name, else the first
// whose host name equals it ignoring case. A listing whose directory changed since it was read
// is read anew on a miss, and listing then names the new one. Gives -1 when nothing matches.
long FindEntry(std::uint32_t& listing, const std::string& typed);

// Reads an entry's attribute, size and stamp once; false when the entry is gone.
bool ReadEntryDetails(const DosListing& listing, DosEntry& entry);
// Takes them from a look at the file the entry names (a search looks by opening it); false, and
// the entry is gone, when that is outside the view.
bool TakeEntryDetails(DosEntry& entry, const HostFileInfo& info);

// A DOS path split into the listing of its directory and its last component, as typed.
struct DosLocation {
    std::uint32_t listing = 0;
    std::string last;
};

// Resolves every component but the last; 0, or the DOS error (3 for a missing directory).
std::int16_t LocateDosPath(const ByteString& dosPath, DosLocation& location);

// The current directory of a drive (0 is A) as DOS names joined by "\", empty at the root; 0 or
// 3.
std::int16_t CurrentDosDirectory(std::uint8_t drive, std::string& path);

void ResetDosView();

} // namespace korvane
