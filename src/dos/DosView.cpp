#include "dos/DosView.h"

#include "dos/Dos.h"
#include "dos/DosOpened.h"
#include "support/Text.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <numeric>

namespace korvane {

namespace {

// Whole listings that keep their directory open: a run over many folders must leave descriptors
// for the files it opens. An older listing finds its names by path instead.
constexpr std::size_t MostHeldDirectories = 64;
// Reading a directory's names to name one entry pays only while few entries bear on its name;
// past this the whole listing names them all at once.
constexpr std::size_t MostNamesBearing = 64;

// Made with the program; ResetDosView empties it.
DosViewState TheView;

} // namespace

DosViewState& DosViewMemory() {
    return TheView;
}

namespace {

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

// One listed entry of the view as the view keeps it. Entries the listing had to look at already
// keep what it saw; the others are looked at when a search needs them.
void TakeListedEntry(HostListedEntry& listed, DosEntry& entry) {
    entry.hostName = std::move(listed.name);
    entry.hidden = listed.hidden;
    entry.link = listed.link;
    if (!listed.infoKnown) {
        entry.isDirectory = listed.info.kind == HostKind::Directory;
        return;
    }
    entry.readWhenListed = true;
    TakeDetails(entry, listed.info);
}

DosArrivalLook ArrivalLook(const HostDirectory& directory,
                           const std::vector<DosNameRequest>& entries) {
    return [&directory, &entries](std::size_t i) {
        HostArrival host;
        HostArrivalOf(directory, entries[i].hostName, host);
        return DosArrival{host.born, host.seconds, host.nanoseconds, host.serial};
    };
}

void SetName(DosEntry& entry, const std::string& dosName) {
    entry.dosName = dosName;
    entry.places = ToDosPlaces(dosName);
}

// The entries of a listing in the view, as indices in the byte order of their host names: the
// entries themselves are moved once, into the listing.
std::vector<std::uint32_t> InViewInByteOrder(const HostDirectory& directory,
                                             std::vector<HostListedEntry>& listed) {
    std::vector<std::uint32_t> order;
    order.reserve(listed.size());
    for (std::size_t i = 0; i < listed.size(); ++i) {
        if (InView(directory, listed[i])) {
            order.push_back(static_cast<std::uint32_t>(i));
        }
    }
    std::sort(order.begin(), order.end(), [&listed](std::uint32_t a, std::uint32_t b) {
        return listed[a].name < listed[b].name;
    });
    return order;
}

// Names the entries of a whole listing in the view and keeps them in the byte order of host
// names; an entry that can't have an 8.3 name is left out.
void NameEntries(DosListing& listing, std::vector<HostListedEntry>& listed) {
    const std::vector<std::uint32_t> order = InViewInByteOrder(listing.directory, listed);
    std::vector<DosNameRequest> requests;
    requests.reserve(order.size());
    for (std::uint32_t i : order) {
        requests.push_back({listed[i].name, std::move(listed[i].shortName)});
    }
    std::vector<std::string> names =
        AssignDosNames(requests, ArrivalLook(listing.directory, requests));
    requests = {};
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (names[k].empty()) {
            continue;
        }
        DosEntry& entry = listing.entries.emplace_back();
        TakeListedEntry(listed[order[k]], entry);
        SetName(entry, names[k]);
    }
}

std::unique_ptr<DosListing> ReadWhole(const std::string& hostPath) {
    auto listing = std::make_unique<DosListing>();
    listing->whole = true;
    std::vector<HostListedEntry> listed;
    // A directory that can't be read for want of descriptors is read again once room is made.
    do {
        listing->readable = HostListDirectory(hostPath, listing->directory, listed);
    } while (!listing->readable && HostShortOfDescriptors() && MakeRoomForOpen());
    NameEntries(*listing, listed);
    return listing;
}

std::uint32_t Store(std::unique_ptr<DosListing> listing) {
    DosViewState& view = DosViewMemory();
    view.listings.push_back(std::move(listing));
    return static_cast<std::uint32_t>(view.listings.size() - 1);
}

void HoldDirectory(std::uint32_t number) {
    DosViewState& view = DosViewMemory();
    if (view.listings[number]->directory.handle < 0) {
        return;
    }
    view.held.push_back(number);
    if (view.held.size() > MostHeldDirectories) {
        HostReleaseDirectory(view.listings[view.held.front()]->directory);
        view.held.pop_front();
    }
}

// Reads the whole listing anew; names are looked up in it from now on when it could be read.
std::uint32_t StoreWhole(const std::string& hostPath) {
    const std::uint32_t number = Store(ReadWhole(hostPath));
    HoldDirectory(number);
    DosViewState& view = DosViewMemory();
    view.whole[hostPath] = number;
    if (view.listings[number]->readable) {
        view.named[hostPath] = number;
    }
    return number;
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

long EntryByHostName(const DosListing& listing, const std::string& hostName) {
    const std::deque<DosEntry>& entries = listing.entries;
    auto found = listing.whole
                     ? std::lower_bound(entries.begin(), entries.end(), hostName,
                                        [](const DosEntry& entry, const std::string& name) {
                                            return entry.hostName < name;
                                        })
                     : std::find_if(entries.begin(), entries.end(), [&](const DosEntry& entry) {
                           return entry.hostName == hostName;
                       });
    return found != entries.end() && found->hostName == hostName
               ? static_cast<long>(found - entries.begin())
               : -1;
}

// A whole listing is put in the order of DOS names the first time a name is looked up in it: a
// wildcard run only ever goes through it in order.
long EntryByDosName(DosListing& listing, const std::string& dosName) {
    const std::deque<DosEntry>& entries = listing.entries;
    if (!listing.whole) {
        auto found = std::find_if(entries.begin(), entries.end(),
                                  [&](const DosEntry& entry) { return entry.dosName == dosName; });
        return found == entries.end() ? -1 : static_cast<long>(found - entries.begin());
    }
    std::vector<std::uint32_t>& order = listing.byDosName;
    const auto before = [&entries](std::uint32_t i, const std::string& name) {
        return entries[i].dosName < name;
    };
    if (order.size() != entries.size()) {
        order.resize(entries.size());
        std::iota(order.begin(), order.end(), 0u);
        std::sort(order.begin(), order.end(),
                  [&](std::uint32_t a, std::uint32_t b) { return before(a, entries[b].dosName); });
    }
    auto found = std::lower_bound(order.begin(), order.end(), dosName, before);
    return found != order.end() && entries[*found].dosName == dosName ? static_cast<long>(*found)
                                                                      : -1;
}

long LookUpWhole(DosListing& listing, const Typed& typed) {
    if (long byDos = EntryByDosName(listing, typed.dosName); byDos >= 0) {
        return byDos;
    }
    for (const std::string& spelling : DecidingSpellings(typed.asTyped)) {
        if (long index = EntryByHostName(listing, spelling); index >= 0) {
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

bool InView(const DosListing& listing, const std::string& hostName) {
    HostListedEntry found;
    return EntryByHostName(listing, hostName) >= 0 || Probe(listing, hostName, found);
}

long Add(DosListing& listing, const HostListedEntry& found, const std::string& dosName) {
    DosEntry entry;
    entry.hostName = found.name;
    entry.hidden = found.hidden;
    entry.link = found.link;
    TakeDetails(entry, found.info);
    entry.readWhenListed = true;
    SetName(entry, dosName);
    const auto index = static_cast<std::uint32_t>(listing.entries.size());
    listing.entries.push_back(std::move(entry));
    return index;
}

// The DOS name of an entry found by name, from the few names that bear on it; false when only
// the whole listing can tell.
bool NameByReadingNames(DosListing& listing, const std::string& hostName, std::string& dosName) {
    if (listing.namesRead++ > 0) {
        return false; // a second time, the whole listing names them all at once
    }
    const DosStem stem = AliasStemOf(hostName);
    std::vector<std::string> bearing;
    bool few = true;
    const bool read = HostReadNames(listing.directory, [&](std::string_view name) {
        if (few && BearsOnStem(name, stem)) {
            bearing.emplace_back(name);
            few = bearing.size() <= MostNamesBearing;
        }
    });
    if (!read || !few) {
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
        if (hostName == upper || (hostName == LowerCase(hostName) && !InView(listing, upper))) {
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
        if (long byDos = EntryByDosName(listing, typed.dosName); byDos >= 0) {
            sure = true;
            return byDos;
        }
        // The all-upper spelling claims its DOS name first, then the all-lower one.
        for (const std::string& spelling : {typed.dosName, LowerCase(typed.dosName)}) {
            if (long index = EntryByHostName(listing, spelling); index >= 0) {
                sure = listing.entries[static_cast<std::size_t>(index)].dosName == typed.dosName;
                return sure ? index : -1;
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
        if (long index = EntryByHostName(listing, spelling); index >= 0) {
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
    auto rank = [&typed](const std::string& name) {
        return !typed.valid ? 0 : name == UpperCase(name) ? 0 : name == LowerCase(name) ? 1 : 2;
    };
    std::sort(spellings.begin(), spellings.end(), [&](const std::string& a, const std::string& b) {
        return rank(a) != rank(b) ? rank(a) < rank(b) : a < b;
    });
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
        if (long index = EntryByHostName(listing, spelling); index >= 0) {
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

bool IsReadableWhole(std::uint32_t number) {
    const DosListing* listing = ListingByNumber(number);
    return listing != nullptr && listing->whole && listing->readable;
}

} // namespace

std::uint32_t ListingOf(const std::string& hostPath) {
    DosViewState& view = DosViewMemory();
    if (auto known = view.named.find(hostPath); known != view.named.end()) {
        return known->second;
    }
    auto listing = std::make_unique<DosListing>();
    listing->directory.path = hostPath;
    const std::uint32_t number = Store(std::move(listing));
    view.named[hostPath] = number;
    return number;
}

std::uint32_t WholeListingOf(const std::string& hostPath) {
    DosViewState& view = DosViewMemory();
    auto known = view.whole.find(hostPath);
    return known != view.whole.end() ? known->second : StoreWhole(hostPath);
}

DosListing* ListingByNumber(std::uint32_t number) {
    DosViewState& view = DosViewMemory();
    return number < view.listings.size() ? view.listings[number].get() : nullptr;
}

std::uint32_t ListingsRead() {
    return static_cast<std::uint32_t>(DosViewMemory().listings.size());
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
        number = StoreWhole(path);
        return IsReadableWhole(number) ? LookUpWhole(*ListingByNumber(number), typed) : -1;
    }
    bool sure = false;
    long index = FindBySpelling(*listing, typed, sure);
    const auto whole = DosViewMemory().whole.find(path);
    const bool unreadable = whole != DosViewMemory().whole.end() && !IsReadableWhole(whole->second);
    if (!sure && !unreadable) {
        index = FindByReadingNames(*listing, typed, sure);
    }
    if (sure) {
        return index;
    }
    if (const std::uint32_t all = WholeListingOf(path); IsReadableWhole(all)) {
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
    if (!listing->whole) {
        HostListedEntry found;
        if (long index = EntryByHostName(*listing, hostName); index >= 0) {
            dosName = listing->entries[static_cast<std::size_t>(index)].dosName;
            return true;
        }
        if (!Probe(*listing, hostName, found)) {
            return false;
        }
        if (NameFoundEntry(*listing, hostName, dosName)) {
            Add(*listing, found, dosName);
            return true;
        }
        number = WholeListingOf(hostDirectory);
        if (!IsReadableWhole(number)) {
            const long index = FindSeen(*listing, Typed{hostName, "", false});
            dosName = index < 0 ? "" : listing->entries[static_cast<std::size_t>(index)].dosName;
            return index >= 0;
        }
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        const DosListing& all = *ListingByNumber(number);
        if (long index = EntryByHostName(all, hostName); index >= 0) {
            dosName = all.entries[static_cast<std::size_t>(index)].dosName;
            return true;
        }
        if (attempt > 0 || !HostDirectoryChanged(all.directory)) {
            break;
        }
        number = StoreWhole(hostDirectory);
        if (!IsReadableWhole(number)) {
            break;
        }
    }
    return false;
}

void ResetDosView() {
    for (const std::unique_ptr<DosListing>& listing : TheView.listings) {
        HostReleaseDirectory(listing->directory);
    }
    TheView = DosViewState{};
}

} // namespace korvane
