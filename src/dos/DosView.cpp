#include "dos/DosView.h"

#include "dos/Dos.h"
#include "dos/DosOpened.h"
#include "support/Text.h"

#include <algorithm>
#include <cstdint>
#include <memory>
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
};

ViewState View;

// Fills an entry's details from a look at what it names; false when it is outside the view.
bool TakeDetails(DosEntry& entry, const HostFileInfo& info) {
    if (info.kind != HostKind::Regular && info.kind != HostKind::Directory) {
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

// Whether a listed entry is in the view: one of a kind the listing could not tell is looked at
// now, and keeps what the look saw.
bool InView(const HostDirectory& directory, HostListedEntry& listed) {
    if (listed.info.kind == HostKind::Unknown) {
        listed.infoKnown = HostLookAt(directory, listed.name, listed.info);
        if (!listed.infoKnown) {
            return false;
        }
    }
    return listed.info.kind == HostKind::Regular || listed.info.kind == HostKind::Directory;
}

// A listing's indexes are its entries' numbers sorted by one of their names; of entries that share
// the name, the one added first comes first.
using NameOf = std::string DosEntry::*;

long IndexOf(const DosListing& listing, const std::vector<std::uint32_t>& index, NameOf key,
             const std::string& name) {
    auto at = std::lower_bound(
        index.begin(), index.end(), name,
        [&](std::uint32_t i, const std::string& n) { return listing.entries[i].*key < n; });
    return at != index.end() && listing.entries[*at].*key == name ? static_cast<long>(*at) : -1;
}

long ByHostName(const DosListing& listing, const std::string& hostName) {
    return IndexOf(listing, listing.byHostName, &DosEntry::hostName, hostName);
}

long ByDosName(const DosListing& listing, const std::string& dosName) {
    return IndexOf(listing, listing.byDosName, &DosEntry::dosName, dosName);
}

// A whole listing adds its entries in the order of their host names, and mostly of their DOS
// names too: the end is tried first.
void Insert(const DosListing& listing, std::vector<std::uint32_t>& index, NameOf key,
            std::uint32_t entry) {
    const std::string& name = listing.entries[entry].*key;
    const auto before = [&](const std::string& n, std::uint32_t i) {
        return n < listing.entries[i].*key;
    };
    const bool last = index.empty() || !before(name, index.back());
    index.insert(last ? index.end() : std::upper_bound(index.begin(), index.end(), name, before),
                 entry);
}

// What a listed entry tells of itself besides its names.
struct ListedTraits {
    bool hidden = false;
    bool link = false;
    bool infoKnown = false;
    HostFileInfo info;
};

ListedTraits TraitsOf(const HostListedEntry& listed) {
    return {listed.hidden, listed.link, listed.infoKnown, listed.info};
}

// Adds an entry of the view to a listing under its DOS name. Entries the host looked at already
// keep what it saw; the others are looked at when a search needs them.
long Add(DosListing& listing, std::string hostName, const ListedTraits& listed,
         const std::string& dosName) {
    DosEntry entry;
    entry.hostName = std::move(hostName);
    entry.hidden = listed.hidden;
    entry.link = listed.link;
    entry.isDirectory = listed.info.kind == HostKind::Directory;
    if (listed.infoKnown) {
        entry.readWhenListed = true;
        TakeDetails(entry, listed.info);
    }
    entry.dosName = dosName;
    entry.places = ToDosPlaces(dosName);
    const auto index = static_cast<std::uint32_t>(listing.entries.size());
    listing.entries.push_back(std::move(entry));
    Insert(listing, listing.byHostName, &DosEntry::hostName, index);
    Insert(listing, listing.byDosName, &DosEntry::dosName, index);
    return index;
}

long Add(DosListing& listing, HostListedEntry& listed, const std::string& dosName) {
    return Add(listing, std::move(listed.name), TraitsOf(listed), dosName);
}

DosArrivalLook ArrivalLook(const HostDirectory& directory,
                           const std::vector<DosNameRequest>& entries) {
    return [&directory, &entries](std::size_t i) {
        HostArrival host;
        HostArrivalOf(directory, entries[i].hostName, host);
        return DosArrival{host.born, host.seconds, host.nanoseconds, host.serial};
    };
}

// Names the entries of a whole listing in the view and keeps them in the byte order of host
// names; an entry that can't have an 8.3 name is left out. The listing is emptied as soon as its
// entries are taken: its array is as large as the entries that are kept.
void NameEntries(DosListing& listing, std::vector<HostListedEntry>& listed) {
    std::vector<HostListedEntry*> shown;
    for (HostListedEntry& entry : listed) {
        if (InView(listing.directory, entry)) {
            shown.push_back(&entry);
        }
    }
    std::sort(shown.begin(), shown.end(),
              [](const HostListedEntry* a, const HostListedEntry* b) { return a->name < b->name; });
    std::vector<DosNameRequest> requests;
    std::vector<ListedTraits> traits;
    requests.reserve(shown.size());
    traits.reserve(shown.size());
    for (HostListedEntry* entry : shown) {
        requests.push_back({std::move(entry->name), std::move(entry->shortName)});
        traits.push_back(TraitsOf(*entry));
    }
    std::vector<HostListedEntry*>().swap(shown);
    std::vector<HostListedEntry>().swap(listed);
    const std::vector<std::string> names =
        AssignDosNames(requests, ArrivalLook(listing.directory, requests));
    listing.byHostName.reserve(requests.size());
    listing.byDosName.reserve(requests.size());
    for (std::size_t k = 0; k < requests.size(); ++k) {
        if (!names[k].empty()) {
            Add(listing, std::move(requests[k].hostName), traits[k], names[k]);
        }
    }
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
    std::vector<HostListedEntry> listed;
    // A directory that can't be read for want of descriptors is read again once room is made.
    do {
        listing->readable = HostListDirectory(hostPath, listing->directory, listed);
    } while (!listing->readable && HostShortOfDescriptors() && MakeRoomForOpen());
    NameEntries(*listing, listed);
    const std::uint32_t number = Store(std::move(listing));
    HoldDirectory(number);
    View.whole[hostPath] = number;
    View.kept = DosKeptWalk{}; // a directory walked may now have another listing
    if (View.listings[number]->readable) {
        View.named[hostPath] = number;
    }
    return number;
}

// Whether the whole listing of a host directory was read, and it could not be.
bool KnownUnreadable(const std::string& hostPath) {
    auto whole = View.whole.find(hostPath);
    return whole != View.whole.end() && !View.listings[whole->second]->readable;
}

// A name as typed: its DOS name ("NAME." is NAME without extension, as DOS reads it) and whether
// that is a valid 8.3 name.
struct Typed {
    std::string asTyped;
    std::string dosName;
    bool valid = false;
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
std::vector<std::string> DecidingSpellings(const std::string& name) {
    std::vector<std::string> spellings = {name};
    for (const std::string& other : {UpperCase(name), LowerCase(name)}) {
        if (std::find(spellings.begin(), spellings.end(), other) == spellings.end()) {
            spellings.push_back(other);
        }
    }
    return spellings;
}

long LookUpWhole(const DosListing& listing, const Typed& typed) {
    if (long byDos = ByDosName(listing, typed.dosName); byDos >= 0) {
        return byDos;
    }
    for (const std::string& spelling : DecidingSpellings(typed.asTyped)) {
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

// Looks for an entry in the view by its exact host name, without listing the directory.
bool Probe(const DosListing& listing, const std::string& hostName, HostListedEntry& found) {
    return HostFindEntry(listing.directory, hostName, found) &&
           (found.info.kind == HostKind::Regular || found.info.kind == HostKind::Directory);
}

bool Exists(const DosListing& listing, const std::string& hostName) {
    HostListedEntry found;
    return ByHostName(listing, hostName) >= 0 || Probe(listing, hostName, found);
}

// The DOS name of an entry found by name, from the few names that bear on it; false when only
// the whole listing can tell.
bool NameByReadingNames(DosListing& listing, const std::string& hostName, std::string& dosName) {
    if (listing.namesRead++ > 0) {
        return false; // a second time, the whole listing names them all at once
    }
    const DosStem stem = AliasStemOf(hostName);
    std::vector<std::string> bearing;
    const bool read = HostReadNames(listing.directory, [&](std::string_view name) {
        if (bearing.size() <= MostNamesBearing && BearsOnStem(name, stem)) {
            bearing.emplace_back(name);
        }
    });
    if (!read || bearing.size() > MostNamesBearing) {
        return false;
    }
    std::sort(bearing.begin(), bearing.end());
    std::vector<DosNameRequest> requests;
    for (const std::string& name : bearing) {
        HostListedEntry found;
        if (Probe(listing, name, found)) {
            requests.push_back({name, found.shortName});
        }
    }
    auto own = std::find_if(requests.begin(), requests.end(), [&](const DosNameRequest& request) {
        return request.hostName == hostName;
    });
    if (own == requests.end()) {
        return false; // the host found it by another spelling than its listing shows
    }
    const std::vector<std::string> names =
        AssignDosNames(requests, ArrivalLook(listing.directory, requests));
    dosName = names[static_cast<std::size_t>(own - requests.begin())];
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

// An entry found by one of its deciding spellings: sure is false when nothing was found that way,
// or when the found entry's name can't be settled without the whole listing.
long FindBySpelling(DosListing& listing, const Typed& typed, bool& sure) {
    sure = false;
    if (typed.valid) {
        if (long byDos = ByDosName(listing, typed.dosName); byDos >= 0) {
            sure = true;
            return byDos;
        }
        // The all-upper spelling claims its DOS name first, then the all-lower one.
        for (const std::string& spelling : {typed.dosName, LowerCase(typed.dosName)}) {
            if (ByHostName(listing, spelling) >= 0) {
                return -1; // found before, under another DOS name
            }
            HostListedEntry found;
            if (Probe(listing, spelling, found)) {
                sure = true;
                return Add(listing, found, typed.dosName);
            }
        }
        return -1;
    }
    for (const std::string& spelling : DecidingSpellings(typed.asTyped)) {
        if (long index = ByHostName(listing, spelling); index >= 0) {
            sure = true;
            return index;
        }
        HostListedEntry found;
        std::string dosName;
        if (Probe(listing, spelling, found)) {
            sure = NameFoundEntry(listing, spelling, dosName);
            return sure ? Add(listing, found, dosName) : -1;
        }
    }
    return -1;
}

// Reads the directory's names for the spellings of typed; sure is false when they can't tell.
long FindByReadingNames(DosListing& listing, const Typed& typed, bool& sure) {
    sure = false;
    const bool cut = UpperCase(typed.asTyped) != typed.dosName; // "NAME." read as NAME
    if (cut || (typed.valid && typed.dosName.find('~') != std::string::npos)) {
        return -1; // it may be an alias, or name by host name what it does not name by DOS name
    }
    if (listing.namesRead++ > 0) {
        return -1;
    }
    std::vector<std::string> spellings;
    const bool read = HostReadNames(listing.directory, [&](std::string_view name) {
        if (name.size() == typed.dosName.size() && UpperCase(std::string(name)) == typed.dosName) {
            spellings.emplace_back(name);
        }
    });
    if (!read) {
        return -1;
    }
    // A DOS name goes to the spelling that claims it; a host name to the first in byte order.
    if (typed.valid) {
        std::sort(spellings.begin(), spellings.end(), ClaimsBefore);
    } else {
        std::sort(spellings.begin(), spellings.end());
    }
    for (const std::string& spelling : spellings) {
        HostListedEntry found;
        if (!Probe(listing, spelling, found)) {
            continue;
        }
        std::string dosName = typed.dosName;
        sure = typed.valid || NameFoundEntry(listing, spelling, dosName);
        return sure ? Add(listing, found, dosName) : -1;
    }
    sure = true; // no spelling of it is in the view
    return -1;
}

// In a directory that can't be read, the entries found by name are all there is: a name typed as
// it exists is found, and named among the entries found so far.
long FindSeen(DosListing& listing, const Typed& typed) {
    std::vector<std::string> spellings;
    if (typed.valid) {
        spellings = {typed.dosName, LowerCase(typed.dosName)};
    }
    for (const std::string& spelling : DecidingSpellings(typed.asTyped)) {
        spellings.push_back(spelling);
    }
    for (const std::string& spelling : spellings) {
        if (long index = ByHostName(listing, spelling); index >= 0) {
            return index;
        }
        HostListedEntry found;
        if (!Probe(listing, spelling, found)) {
            continue;
        }
        std::vector<DosNameRequest> seen;
        for (const DosEntry& entry : listing.entries) {
            seen.push_back({entry.hostName, entry.dosName});
        }
        seen.push_back({spelling, ""});
        const std::string dosName =
            AssignDosNames(seen, [](std::size_t) { return DosArrival{}; }).back();
        return dosName.empty() ? -1 : Add(listing, found, dosName);
    }
    return -1;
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

DosKeptWalk& KeptWalk() {
    return View.kept;
}

DosListing* ListingByNumber(std::uint32_t number) {
    return number < View.listings.size() ? View.listings[number].get() : nullptr;
}

long FindEntry(std::uint32_t& number, const std::string& typedName) {
    DosListing* listing = ListingByNumber(number);
    if (listing == nullptr || typedName.empty() || typedName == "." || typedName == "..") {
        return -1;
    }
    const std::string& path = listing->directory.path; // a listing lives as long as the run
    const Typed typed = TypedOf(typedName);
    if (listing->whole && !listing->readable) {
        number = ListingOf(path);
        listing = ListingByNumber(number);
    }
    if (listing->whole) {
        long index = LookUpWhole(*listing, typed);
        if (index >= 0 || !HostDirectoryChanged(listing->directory)) {
            return index;
        }
        number = StoreWhole(path); // an unreadable listing is empty: nothing is found in it
        return LookUpWhole(*ListingByNumber(number), typed);
    }
    bool sure = false;
    long index = FindBySpelling(*listing, typed, sure);
    if (!sure && !KnownUnreadable(path)) {
        index = FindByReadingNames(*listing, typed, sure);
    }
    if (sure) {
        return index;
    }
    if (const std::uint32_t all = WholeListingOf(path); ListingByNumber(all)->readable) {
        number = all;
        return LookUpWhole(*ListingByNumber(all), typed);
    }
    return FindSeen(*listing, typed);
}

bool ReadEntryDetails(const DosListing& listing, DosEntry& entry) {
    if (entry.gone || entry.detailsRead) {
        return !entry.gone;
    }
    HostFileInfo info;
    if (!HostLookAt(listing.directory, entry.hostName, info) || !TakeDetails(entry, info)) {
        entry.gone = true;
    }
    return !entry.gone;
}

bool TakeEntryDetails(DosEntry& entry, const HostFileInfo& info) {
    entry.gone = !TakeDetails(entry, info);
    return !entry.gone;
}

bool DosNameOfHostEntry(const std::string& hostDirectory, const std::string& hostName,
                        std::string& dosName) {
    std::uint32_t number = ListingOf(hostDirectory);
    DosListing* listing = ListingByNumber(number);
    long index = ByHostName(*listing, hostName);
    if (!listing->whole && index < 0) {
        HostListedEntry found;
        if (!Probe(*listing, hostName, found)) {
            return false;
        }
        if (NameFoundEntry(*listing, hostName, dosName)) {
            Add(*listing, found, dosName);
            return true;
        }
        number = WholeListingOf(hostDirectory);
        if (!ListingByNumber(number)->readable) {
            index = FindSeen(*listing, Typed{hostName, "", false});
        } else {
            listing = ListingByNumber(number);
            index = ByHostName(*listing, hostName);
        }
    }
    // A whole listing that misses it is read anew once, when the directory changed since.
    if (listing->whole && index < 0 && HostDirectoryChanged(listing->directory)) {
        listing = ListingByNumber(StoreWhole(hostDirectory));
        index = ByHostName(*listing, hostName);
    }
    if (index >= 0) {
        dosName = listing->entries[static_cast<std::size_t>(index)].dosName;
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
