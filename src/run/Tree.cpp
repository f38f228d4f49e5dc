#include "run/Tree.h"

#include "dos/Files.h"
#include "redate/Redate.h"
#include "run/RunState.h"

#include <cstdint>
#include <vector>

namespace korvane {

namespace {

// Ordinary files only, as for a wildcard; with folders too, but no hidden or system ones.
constexpr int OrdinaryFiles = 0;
constexpr int OrdinaryFolders = 0x10;

// A folder of the walk: how the lines show it (ending in "\"), and its own folders, the next one
// still to walk.
struct Folder {
    ByteString shown;
    std::vector<ByteString> folders;
    std::size_t next = 0;
};

// The drive a path names, as a name in that drive's current directory starts: "D:", or nothing.
ByteString DriveOf(const ByteString& path) {
    return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : ByteString();
}

// Redates the matches of name in the current directory, then lists the folders in it.
Folder Visit(const ByteString& shown, const ByteString& drive, const ByteString& name) {
    const auto slashPos = static_cast<std::int16_t>(shown.size());
    for (std::int16_t status = DosFindFirst(drive + name, OrdinaryFiles, DirSearch()); status == 0;
         status = DosFindNext(DirSearch())) {
        const ByteString found = FoundName();
        RedateArchive(drive + found, shown + found, slashPos, shown + found, Run.TextColour);
    }
    Folder folder{shown, {}};
    for (std::int16_t status = DosFindFirst(drive + "*.*", OrdinaryFolders, DirSearch());
         status == 0; status = DosFindNext(DirSearch())) {
        const ByteString found = FoundName();
        if ((DirSearch().attribute & OrdinaryFolders) != 0 && found != "." && found != "..") {
            folder.folders.push_back(found);
        }
    }
    return folder;
}

} // namespace

void ProcessTree() {
    const ByteString drive = DriveOf(Run.DirPart);
    const ByteString name = Run.FileSpec.substr(Run.DirPart.size());
    // "." names the folder itself, which the user may have named through a link.
    std::vector<Folder> walk;
    if (DosSetCurrentDirectory(Run.DirPart + ".") == 0) {
        walk.push_back(Visit(Run.DirPart, drive, name));
    }
    // The folders on the way down are held here, not on the call stack: a tree may be deep.
    while (!walk.empty()) {
        Folder& folder = walk.back();
        if (folder.next == folder.folders.size()) {
            walk.pop_back();
            if (!walk.empty()) {
                DosSetCurrentDirectory(drive + "..");
            }
            continue;
        }
        const ByteString below = folder.folders[folder.next++];
        const ByteString shown = folder.shown + below + "\\";
        if (DosSetCurrentDirectory(drive + below) == 0) {
            walk.push_back(Visit(shown, drive, name));
        }
    }
    DosReturnToHostDirectories();
}

} // namespace korvane
