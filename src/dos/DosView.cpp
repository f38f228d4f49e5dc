#include "dos/DosView.h"

#include "dos/Dos.h"
#include "dos/DosOpened.h"
#include "support/Text.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <numeric>
#include <unordered_map>

namespace korvane {

namespace {

// Whole listings that keep their directory open: a run over many folders must leave descriptors
// for the files it opens. An older listing finds its names by path instead.
constexpr std::size_t MostHeldDirectories = 64;
// Reading a directory's names to name one entry pays only while few entries bear on its name;
// past this the whole listing names them all at once.
constexpr std::size_t MostNamesBearing = 64;

// All the view keeps for the run; ResetDosView empties it.
struct ViewState {
    std::vector<std::unique_ptr<DosListing>> listings;
    std::unordered_map<std::string, std::uint32_t> named; // by host path
    std::unordered_map<std::string, std::uint32_t> whole; // by host path
    std::deque<std::uint32_t> held;                       // oldest first
    DosKeptWalk kept;
    DosMadeCurrent made;
    DosMadeCurrent working;
};

ViewState View;

// Regular files and directories are in the view; FIFOs, sockets, devices and dangling links not.
bool InView(HostKind kind) {
    return kind == HostKind::Regular || kind == HostKind::Directory;
}

// Whether a listed entry is in the view: one of a kind the listing could not tell is looked at
// now, and keeps what the look saw.
bool InView(const HostDirectory& directory, HostListedEntry& listed) {
    if (listed.info.kind == HostKind::Unknown) {
        listed.infoKnown = HostLookAt(directory, listed.name, listed.info);
        if (!listed.infoKnown) {
            return false;
        }
    }
    return InView(listed.info.kind);
}

} // namespace

bool TakeEntryDetails(DosEntry& entry, const HostFileInfo& info) {
    entry.gone = !InView(info.kind);
    if (entry.gone) {
        return false;
    }
    entry.isDirectory = info.kind == HostKind::Directory;
    entry.attribute = entry.isDirectory ? DosDirectory : DosArchive;
    if (!entry.isDirectory && !info.writable) {
        entry.attribute |= DosReadOnly;
    }
    if (entry.hidden) {
        entry.attribute |= DosHidden;
    }
    entry.size = static_cast<std::uint32_t>(std::min<std::uint64_t>(info.size, UINT32_MAX));
    entry.modified = info.modified;
    entry.detailsRead = true;
    return true;
}

bool ReadEntryDetails(const DosListing& listing, DosEntry& entry) {
    if (!entry.gone && !entry.detailsRead) {
        HostFileInfo info;
        entry.gone =
            !HostLookAt(listing.directory, entry.hostName, info) || !TakeEntryDetails(entry, info);
    }
    return !entry.gone;
}

namespace {

// A listing's indexes are its entries' numbers sorted by one of their names; of entries that share
// the name, the one added first comes first.
template <typename Name>
long IndexOf(const DosListing& listing, const std::vector<std::uint32_t>& index,
             Name DosEntry::*key, const Name& name) {
    auto at =
        std::lower_bound(index.begin(), index.end(), name, [&](std::uint32_t i, const Name& n) {
            return listing.entries[i].*key < n;
        });
    return at != index.end() && listing.entries[*at].*key == name ? static_cast<long>(*at) : -1;
}

// A whole listing in the order of one of its names is looked up in its entries themselves.
template <typename Name>
long InOrderOf(const DosListing& listing, Name DosEntry::*key, const Name& name) {
    const std::deque<DosEntry>& entries = listing.entries;
    auto at =
        std::lower_bound(entries.begin(), entries.end(), name,
                         [&](const DosEntry& entry, const Name& n) { return entry.*key < n; });
    return at != entries.end() && (*at).*key == name ? static_cast<long>(at - entries.begin()) : -1;
}

// A whole listing's entries are in the byte order of their host names.
long ByHostName(const DosListing& listing, const std::string& hostName) {
    return listing.whole ? InOrderOf(listing, &DosEntry::hostName, hostName)
                         : IndexOf(listing, listing.byHostName, &DosEntry::hostName, hostName);
}

// A name that is no valid 8.3 name (too long, or holding wildcards) is no entry's.
long ByDosName(const DosListing& listing, const std::string& dosName) {
    if (!IsValidDosName(dosName)) {
        return -1;
    }
    const DosPlaces places = ToDosPlaces(dosName);
    return listing.inDosOrder ? InOrderOf(listing, &DosEntry::places, places)
                              : IndexOf(listing, listing.byDosName, &DosEntry::places, places);
}

// A listing found by name gets its entries one by one, each put in its place in the indexes.
template <typename Name>
void Insert(const DosListing& listing, std::vector<std::uint32_t>& index, Name DosEntry::*key,
            std::uint32_t entry) {
    const Name& name = listing.entries[entry].*key;
    index.insert(std::upper_bound(
                     index.begin(), index.end(), name,
                     [&](const Name& n, std::uint32_t i) { return n < listing.entries[i].*key; }),
                 entry);
}

// An entry of the view as listed, named later. Entries the host looked at already keep what it
// saw; the others are looked at when a search needs them.
DosEntry EntryOf(HostListedEntry& listed) {
    DosEntry entry;
    entry.hostName = std::move(listed.name);
    entry.hidden = listed.hidden;
    entry.link = listed.link;
    entry.isDirectory = listed.info.kind == HostKind::Directory;
    if (listed.infoKnown) {
        entry.readWhenListed = true;
        TakeEntryDetails(entry, listed.info);
    }
    return entry;
}

// Adds an entry found by name to a listing under its DOS name.
long Add(DosListing& listing, HostListedEntry& listed, const std::string& dosName) {
    DosEntry entry = EntryOf(listed);
    entry.places = ToDosPlaces(dosName);
    const auto index = static_cast<std::uint32_t>(listing.entries.size());
    listing.entries.push_back(std::move(entry));
    Insert(listing, listing.byHostName, &DosEntry::hostName, index);
    Insert(listing, listing.byDosName, &DosEntry::places, index);
    return index;
}

DosArrivalLook ArrivalLook(const HostDirectory& directory, const DosRequestLook& entry) {
    return [&directory, entry](std::size_t i) {
        DosArrival arrival;
        HostArrivalOf(directory, std::string(entry(i).hostName), arrival);
        return arrival;
    };
}

// The short names a host keeps for the entries of a listing, by host name, where it keeps one.
using ClaimedNames = std::unordered_map<std::string, std::string>;

// Lists a directory into a whole listing, keeping only the entries in the view, each once as it
// is read; false when it can't be read.
bool ListEntries(DosListing& listing, const std::string& hostPath, ClaimedNames& claimed) {
    listing.entries.clear();
    claimed.clear();
    return HostListDirectory(hostPath, listing.directory, [&](HostListedEntry& listed) {
        if (InView(listing.directory, listed)) {
            if (!listed.shortName.empty()) {
                claimed.emplace(listed.name, std::move(listed.shortName));
            }
            listing.entries.push_back(EntryOf(listed));
        }
    });
}

// Names the entries of a whole listing, read from the entries themselves, and keeps them in the
// byte order of host names; an entry that can't have an 8.3 name is left out. Each stage is
// freed once the next is made of it. Host names mostly sort as their DOS names do: a listing
// whose entries are in the order of their DOS names too keeps no index of them.
void NameEntries(DosListing& listing, const ClaimedNames& claimed) {
    std::deque<DosEntry>& entries = listing.entries;
    std::sort(entries.begin(), entries.end(),
              [](const DosEntry& a, const DosEntry& b) { return a.hostName < b.hostName; });
    {
        const DosRequestLook request = [&](std::size_t k) {
            auto own = claimed.find(entries[k].hostName);
            return DosNameRequest{entries[k].hostName,
                                  own == claimed.end() ? std::string_view() : own->second};
        };
        const std::vector<DosPlaces> names =
            AssignDosNames(entries.size(), request, ArrivalLook(listing.directory, request));
        for (std::size_t k = 0; k < entries.size(); ++k) {
            entries[k].places = names[k]; // blank when it has no name
        }
    }
    const DosPlaces unnamed = ToDosPlaces("");
    std::erase_if(entries, [&](const DosEntry& entry) { return entry.places == unnamed; });
    listing.inDosOrder =
        std::is_sorted(entries.begin(), entries.end(),
                       [](const DosEntry& a, const DosEntry& b) { return a.places < b.places; });
    if (listing.inDosOrder) {
        return;
    }
    listing.byDosName.resize(entries.size());
    std::iota(listing.byDosName.begin(), listing.byDosName.end(), 0);
    std::stable_sort(
        listing.byDosName.begin(), listing.byDosName.end(),
        [&](std::uint32_t a, std::uint32_t b) { return entries[a].places < entries[b].places; });
}

std::uint32_t Store(std::unique_ptr<DosListing> listing) {
    View.listings.push_back(std::move(listing));
    return static_cast<std::uint32_t>(View.listings.size() - 1);
}

void HoldDirectory(std::uint32_t number) {
    if (View.listings[number]->directory.handle < 0) {
        return;
    }
    View.held.push_back(number);
    if (View.held.size() > MostHeldDirectories) {
        HostReleaseDirectory(View.listings[View.held.front()]->directory);
        View.held.pop_front();
    }
}

// Reads the whole listing anew; names are looked up in it from now on when it could be read.
std::uint32_t StoreWhole(const std::string& hostPath) {
    auto listing = std::make_unique<DosListing>();
    listing->whole = true;
    ClaimedNames claimed;
    // A directory that can't be read for want of descriptors is read again once room is made.
    do {
        listing->readable = ListEntries(*listing, hostPath, claimed);
    } while (!listing->readable && HostShortOfDescriptors() && MakeRoomForOpen());
    NameEntries(*listing, claimed);
    const std::uint32_t number = Store(std::move(listing));
    HoldDirectory(number);
    View.whole[hostPath] = number;
    View.kept = DosKeptWalk{}; // a directory walked may now have another listing
    if (View.listings[number]->readable) {
        View.named[hostPath] = number;
    }
    return number;
}

// A name as typed: its DOS name ("NAME." is NAME without extension, as DOS reads it) and whether
// that is a valid 8.3 name; or, exact, a host name that means only the entry of that host name,
// with the host's look at that entry when it made one just now.
struct Typed {
    std::string asTyped;
    std::string dosName;
    bool valid = false;
    bool exact = false;
    const HostListedEntry* seen = nullptr;
};

Typed TypedOf(const std::string& typed) {
    std::string name = typed;
    if (name.size() > 1 && name.find('.') == name.size() - 1) {
        name.pop_back();
    }
    return {typed, UpperCase(name), IsValidDosName(name)};
}

// The host names equal to a name but for case that decide before any other: as typed, all
// upper-case, all lower-case.
std::vector<std::string> HostSpellings(const std::string& name) {
    std::vector<std::string> spellings = {name};
    for (const std::string& other : {UpperCase(name), LowerCase(name)}) {
        if (std::find(spellings.begin(), spellings.end(), other) == spellings.end()) {
            spellings.push_back(other);
        }
    }
    return spellings;
}

long LookUpWhole(const DosListing& listing, const Typed& typed) {
    if (typed.exact) {
        return ByHostName(listing, typed.asTyped);
    }
    if (long byDos = ByDosName(listing, typed.dosName); byDos >= 0) {
        return byDos;
    }
    for (const std::string& spelling : HostSpellings(typed.asTyped)) {
        if (long index = ByHostName(listing, spelling); index >= 0) {
            return index;
        }
    }
    // The first in byte order that equals it ignoring case.
    const std::string upper = UpperCase(typed.asTyped);
    auto found =
        std::find_if(listing.entries.begin(), listing.entries.end(), [&](const DosEntry& entry) {
            return std::equal(entry.hostName.begin(), entry.hostName.end(), upper.begin(),
                              upper.end(), [](char a, char b) { return UpperCaseOf(a) == b; });
        });
    return found == listing.entries.end() ? -1 : static_cast<long>(found - listing.entries.begin());
}

// Looks for an entry in the view by its exact host name, without listing the directory; what the
// host saw of it just now, when given, is that look.
bool Probe(const DosListing& listing, const std::string& hostName, HostListedEntry& found,
           const HostListedEntry* seen = nullptr) {
    if (seen != nullptr && seen->name == hostName) {
        found = *seen;
        return InView(found.info.kind);
    }
    return HostFindEntry(listing.directory, hostName, found) && InView(found.info.kind);
}

bool Exists(const DosListing& listing, const std::string& hostName) {
    HostListedEntry found;
    return ByHostName(listing, hostName) >= 0 || Probe(listing, hostName, found);
}

// Hands the directory's names to visit, once per listing: a second time, the whole listing names
// them all at once. False when they were read before or can't be.
bool ReadNamesOnce(DosListing& listing, const std::function<void(std::string_view)>& visit) {
    if (listing.namesRead) {
        return false;
    }
    listing.namesRead = true;
    return HostReadNames(listing.directory, visit);
}

// The DOS name of an entry found by name, from the few names that bear on it; false when only
// the whole listing can tell.
bool NameByReadingNames(DosListing& listing, const std::string& hostName, std::string& dosName) {
    const DosStem stem = AliasStemOf(hostName);
    std::vector<std::string> bearing;
    const bool read = ReadNamesOnce(listing, [&](std::string_view name) {
        if (bearing.size() <= MostNamesBearing && BearsOnStem(name, stem)) {
            bearing.emplace_back(name);
        }
    });
    if (!read || bearing.size() > MostNamesBearing) {
        return false;
    }
    std::vector<HostListedEntry> found;
    for (const std::string& name : bearing) {
        if (HostListedEntry entry; Probe(listing, name, entry)) {
            found.push_back(std::move(entry));
        }
    }
    std::vector<DosNameRequest> requests;
    for (const HostListedEntry& entry : found) {
        requests.push_back({entry.name, entry.shortName});
    }
    auto own = std::find_if(requests.begin(), requests.end(), [&](const DosNameRequest& request) {
        return request.hostName == hostName;
    });
    if (own == requests.end()) {
        return false; // the host found it by another spelling than its listing shows
    }
    const std::vector<DosPlaces> names = AssignDosNames(
        requests, ArrivalLook(listing.directory, [&](std::size_t i) { return requests[i]; }));
    dosName = DosNameOf(names[static_cast<std::size_t>(own - requests.begin())]);
    return !dosName.empty() && NamedWithinItsStem(hostName, dosName);
}

// The DOS name of an entry found by name; false when only the whole listing can tell. A valid
// name in upper case is its own; one in lower case is too unless its upper-case spelling exists.
bool NameFoundEntry(DosListing& listing, const std::string& hostName, std::string& dosName) {
    if (IsValidDosName(hostName)) {
        const std::string upper = UpperCase(hostName);
        if (hostName == upper || (hostName == LowerCase(hostName) && !Exists(listing, upper))) {
            dosName = upper;
            return true;
        }
    }
    return NameByReadingNames(listing, hostName, dosName);
}

// How an entry found by a spelling is named; false when only the whole listing can tell.
using NameFound = std::function<bool(const std::string& spelling, std::string& dosName)>;

// Looks for the first of these spellings in the view; false when none is there. index is then
// the entry found by it before (-1 when that settles nothing), or the one found now and added
// under the DOS name it is given (-1 when that is left to the whole listing).
bool FirstInView(DosListing& listing, const std::vector<std::string>& spellings,
                 bool foundBeforeSettles, const NameFound& name, long& index,
                 const HostListedEntry* seen = nullptr) {
    for (const std::string& spelling : spellings) {
        index = ByHostName(listing, spelling);
        if (index >= 0) {
            index = foundBeforeSettles ? index : -1;
            return true;
        }
        HostListedEntry found;
        if (Probe(listing, spelling, found, seen)) {
            std::string dosName;
            index = name(spelling, dosName) ? Add(listing, found, dosName) : -1;
            return true;
        }
    }
    index = -1;
    return false;
}

// A valid name typed is its DOS name; any other is named by the names that bear on it.
NameFound NameTyped(DosListing& listing, const Typed& typed) {
    return [&listing, &typed](const std::string& spelling, std::string& dosName) {
        dosName = typed.dosName;
        return typed.valid || NameFoundEntry(listing, spelling, dosName);
    };
}

// The spellings that decide before any other: the all-upper spelling claims a valid name first,
// then the all-lower one; any other name is found as its host name.
std::vector<std::string> DecidingSpellings(const Typed& typed) {
    if (typed.exact) {
        return {typed.asTyped};
    }
    if (typed.valid) {
        return {typed.dosName, LowerCase(typed.dosName)};
    }
    return HostSpellings(typed.asTyped);
}

// Finds a typed name by its deciding spellings, without reading the directory; false when they
// can't tell. A valid name's spelling found before under another DOS name tells nothing; an exact
// host name not found is not there.
bool FindBySpelling(DosListing& listing, const Typed& typed, long& index) {
    if (typed.valid && (index = ByDosName(listing, typed.dosName)) >= 0) {
        return true;
    }
    const bool found = FirstInView(listing, DecidingSpellings(typed), !typed.valid,
                                   NameTyped(listing, typed), index, typed.seen);
    return found ? index >= 0 : typed.exact;
}

// Reads the directory's names for the other spellings of typed; false when they can't tell.
bool FindByReadingNames(DosListing& listing, const Typed& typed, long& index) {
    const bool cut = UpperCase(typed.asTyped) != typed.dosName; // "NAME." read as NAME
    if (cut || (typed.valid && typed.dosName.find('~') != std::string::npos)) {
        return false; // it may be an alias, or name by host name what it does not name by DOS name
    }
    std::vector<std::string> spellings;
    const bool read = ReadNamesOnce(listing, [&](std::string_view name) {
        if (name.size() == typed.dosName.size() && UpperCase(std::string(name)) == typed.dosName) {
            spellings.emplace_back(name);
        }
    });
    if (!read) {
        return false;
    }
    // A DOS name goes to the spelling that claims it; a host name to the first in byte order.
    if (typed.valid) {
        std::sort(spellings.begin(), spellings.end(), ClaimsBefore);
    } else {
        std::sort(spellings.begin(), spellings.end());
    }
    // No spelling of it in the view settles it too.
    return !FirstInView(listing, spellings, !typed.valid, NameTyped(listing, typed), index) ||
           index >= 0;
}

// In a directory that can't be read, the entries found by name are all there is: a name typed as
// it exists is found, and named among the entries found so far.
long FindSeen(DosListing& listing, const Typed& typed) {
    std::vector<std::string> spellings = DecidingSpellings(typed);
    if (typed.valid) {
        for (const std::string& spelling : HostSpellings(typed.asTyped)) {
            spellings.push_back(spelling);
        }
    }
    long index = -1;
    FirstInView(
        listing, spellings, true,
        [&listing](const std::string& spelling, std::string& dosName) {
            std::vector<std::string> names;
            for (const DosEntry& entry : listing.entries) {
                names.push_back(DosNameOf(entry.places));
            }
            std::vector<DosNameRequest> seen;
            for (std::size_t k = 0; k < names.size(); ++k) {
                seen.push_back({listing.entries[k].hostName, names[k]});
            }
            seen.push_back({spelling, ""});
            dosName =
                DosNameOf(AssignDosNames(seen, [](std::size_t) { return DosArrival{}; }).back());
            return !dosName.empty();
        },
        index);
    return index;
}

// Looks a name up in a whole listing, read anew once on a miss when the directory changed since
// it was read (an unreadable listing is empty: nothing is found in it).
long FindInWhole(std::uint32_t& number, const Typed& typed) {
    const DosListing& listing = *ListingByNumber(number);
    long index = LookUpWhole(listing, typed);
    if (index >= 0 || !HostDirectoryChanged(listing.directory)) {
        return index;
    }
    number = StoreWhole(listing.directory.path); // a listing lives as long as the run
    return LookUpWhole(*ListingByNumber(number), typed);
}

long Find(std::uint32_t& number, const Typed& typed) {
    DosListing* listing = ListingByNumber(number);
    const std::string& path = listing->directory.path;
    if (listing->whole && !listing->readable) {
        number = ListingOf(path);
        listing = ListingByNumber(number);
    }
    if (listing->whole) {
        return FindInWhole(number, typed);
    }
    long index = -1;
    if (FindBySpelling(*listing, typed, index) || FindByReadingNames(*listing, typed, index)) {
        return index;
    }
    if (const std::uint32_t all = WholeListingOf(path); ListingByNumber(all)->readable) {
        number = all;
        return FindInWhole(number, typed);
    }
    return FindSeen(*listing, typed);
}

} // namespace

std::uint32_t ListingOf(const std::string& hostPath) {
    if (auto known = View.named.find(hostPath); known != View.named.end()) {
        return known->second;
    }
    auto listing = std::make_unique<DosListing>();
    listing->directory.path = hostPath;
    const std::uint32_t number = Store(std::move(listing));
    View.named[hostPath] = number;
    return number;
}

std::uint32_t WholeListingOf(const std::string& hostPath) {
    auto known = View.whole.find(hostPath);
    return known != View.whole.end() ? known->second : StoreWhole(hostPath);
}

DosMadeCurrent& MadeCurrentDirectories() {
    return View.made;
}

DosMadeCurrent& AskedWorkingDirectories() {
    return View.working;
}

DosKeptWalk& KeptWalk() {
    return View.kept;
}

DosListing* ListingByNumber(std::uint32_t number) {
    return number < View.listings.size() ? View.listings[number].get() : nullptr;
}

long FindEntry(std::uint32_t& number, const std::string& typedName) {
    if (typedName.empty() || typedName == "." || typedName == "..") {
        return -1;
    }
    return Find(number, TypedOf(typedName));
}

bool DosNameOfHostEntry(const std::string& hostDirectory, const std::string& hostName,
                        std::string& dosName, const HostListedEntry* seen) {
    std::uint32_t number = ListingOf(hostDirectory);
    const long index = Find(number, Typed{hostName, "", false, true, seen});
    if (index >= 0) {
        dosName =
            DosNameOf(ListingByNumber(number)->entries[static_cast<std::size_t>(index)].places);
    }
    return index >= 0;
}

void ResetDosView() {
    for (const std::unique_ptr<DosListing>& listing : View.listings) {
        HostReleaseDirectory(listing->directory);
    }
    View = ViewState{};
}

} // namespace korvane
