// DOS files: the entries opened (DosOpened.h), and the handles over them, the thin DOS entry
// points (Dos.h). Each handle keeps its access and its own position; its file serves reads from
// its block, so a walk that reads a few bytes and moves on costs few system calls, and a move
// costs none. A handle's file is held when it closes, for the next open of the same entry.
#include "dos/Dos.h"
#include "dos/DosClock.h"
#include "dos/DosOpened.h"
#include "dos/DosSystem.h"
#include "host/HostFiles.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <deque>
#include <utility>
#include <vector>

namespace korvane {

namespace {

constexpr std::size_t HandleCount = 20; // DOS's default; 0 to 4 are standard
constexpr std::int16_t FirstFileHandle = 5;

// Open while its file is.
struct DosHandle {
    OpenedFile opened;
    std::uint8_t access = DosAccessRead;
    std::uint64_t position = 0;
};

struct AheadSlot {
    EntryPlace place;
    std::unique_ptr<FileBlock> block; // the host reads into them until the slot is taken
    std::unique_ptr<std::uint8_t[]> tail;
};

struct AheadPiece {
    HostFile file;
    std::uint64_t offset;
    std::unique_ptr<std::uint8_t[]> bytes; // as those of AheadSlot
    long read = -1;                        // what the host read into them, once it is known
};

// All the files keep. One file held: a wildcard run is done with an archive before the search
// opens the next.
struct FilesState {
    std::array<DosHandle, HandleCount> handles;
    std::deque<AheadSlot> ahead;   // the oldest first, as the host takes them
    std::deque<AheadPiece> pieces; // the same, for the file a walk reads
    std::vector<std::unique_ptr<std::uint8_t[]>> spareTails; // of slots whose file was short
    OpenedFile held;
};

FilesState Files;

// Drops the pieces of a file, at the front while it is held: those of the files after it stay.
void DropPiecesOf(HostFile file) {
    while (!Files.pieces.empty() && Files.pieces.front().file == file) {
        if (Files.pieces.front().read < 0) {
            HostTakeReadAt();
        }
        Files.pieces.pop_front();
    }
}

bool ReleaseHeld() {
    DropPiecesOf(Files.held.file);
    if (Files.held.file == NoHostFile) {
        return false;
    }
    HostCloseFile(Files.held.file);
    Files.held = OpenedFile{};
    return true;
}

// HostOpenFile, made again once room is made where the host had no descriptor to give.
std::int16_t OpenMakingRoom(const DosListing& listing, const DosEntry& entry, HostSharing sharing,
                            bool followLink, OpenedFile& file) {
    std::int16_t error = 0;
    do {
        error = HostOpenFile(listing.directory, entry.hostName, file.access, sharing, followLink,
                             file.file, file.info);
    } while (error == DosTooManyOpenFiles && MakeRoomForOpen());
    return error;
}

// Whether the file held is the entry's and serves the access: a read needs a file the host
// opened for reading; any file takes a stamp.
bool HeldServes(const EntryPlace& place, std::uint8_t access) {
    return Files.held.file != NoHostFile && Files.held.place == place &&
           (access == DosAccessWrite || Files.held.access != HostAccess::Write);
}

// Keeps a file for the next open of its entry; the file held before is closed.
void HoldFile(OpenedFile&& file) {
    ReleaseHeld();
    // A held file is in nobody's way: the open it is handed to shares it as that open asks.
    HostShareFile(file.file, HostSharing::DenyNone);
    Files.held = std::move(file);
}

DosHandle* HandleOf(std::int16_t handle) {
    if (handle < FirstFileHandle || static_cast<std::size_t>(handle) >= HandleCount) {
        return nullptr;
    }
    DosHandle& entry = Files.handles[static_cast<std::size_t>(handle)];
    return entry.opened.file != NoHostFile ? &entry : nullptr;
}

// Makes the piece asked for at position the file's block; false where none was, or its read
// failed. Pieces asked for places before it, where the reader no longer is, are dropped.
bool TakePiece(OpenedFile& file, std::uint64_t position) {
    if (Files.pieces.empty() || Files.pieces.front().file != file.file ||
        Files.pieces.front().offset > position) {
        return false;
    }
    if (Files.pieces.front().offset < position) {
        DropPiecesOf(file.file);
        return false;
    }
    const AheadPiece piece = std::move(Files.pieces.front());
    Files.pieces.pop_front();
    const long read = piece.read >= 0 ? piece.read : HostTakeReadAt();
    if (read <= 0) {
        return false;
    }
    if (file.block == nullptr) {
        file.block = std::make_unique_for_overwrite<FileBlock>();
    }
    std::memcpy(file.block->data(), piece.bytes.get(), static_cast<std::size_t>(read));
    file.blockStart = position;
    file.blockLength = static_cast<std::size_t>(read);
    return true;
}

// The open handle an operation is on, or the error it gives: 21 where it meets a device error.
std::int16_t Operand(std::int16_t handle, DosHandle*& entry) {
    if (TakeDeviceError()) {
        return DosDriveNotReady;
    }
    entry = HandleOf(handle);
    return entry == nullptr ? DosInvalidHandle : 0;
}

} // namespace

bool AskAhead(const EntryPlace& place, const DosListing& listing, const DosEntry& entry) {
    auto block = std::make_unique_for_overwrite<FileBlock>();
    std::unique_ptr<std::uint8_t[]> tail;
    if (Files.spareTails.empty()) {
        tail = std::make_unique_for_overwrite<std::uint8_t[]>(TailSize);
    } else {
        tail = std::move(Files.spareTails.back());
        Files.spareTails.pop_back();
    }
    if (!HostAskAhead(listing.directory, entry.hostName, block->data(), FileBlockSize, tail.get(),
                      TailSize)) {
        return false;
    }
    Files.ahead.push_back({place, std::move(block), std::move(tail)});
    return true;
}

std::size_t AheadAsked() {
    return Files.ahead.size();
}

bool NextAheadIs(const EntryPlace& place) {
    return !Files.ahead.empty() && Files.ahead.front().place == place;
}

void DropAhead() {
    DropPieces(); // some may be of files asked ahead, closed here
    HostDropAhead();
    Files.ahead.clear();
}

bool AskPiece(HostFile file, std::uint64_t offset) {
    // A file's pieces may be asked before it is opened, by the walk of the file before it.
    for (const AheadPiece& piece : Files.pieces) {
        if (piece.file == file && piece.offset == offset) {
            return true;
        }
    }
    if (Files.pieces.size() == PieceDepth) {
        return false;
    }
    auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(PieceSize);
    if (!HostAskReadAt(file, bytes.get(), PieceSize, offset)) {
        return false;
    }
    Files.pieces.push_back({file, offset, std::move(bytes)});
    return true;
}

bool PeekAheadTail(std::size_t index, HostFile& file, std::uint64_t& size,
                   std::span<const std::uint8_t>& tail) {
    HostAheadResult result;
    if (index >= Files.ahead.size() || !HostPeekAhead(index, result)) {
        return false;
    }
    file = result.file;
    size = result.info.size;
    tail = {Files.ahead[index].tail.get(), static_cast<std::size_t>(result.tailRead)};
    return true;
}

std::size_t PiecesAsked() {
    return Files.pieces.size();
}

void DropPieces() {
    if (!Files.pieces.empty()) {
        HostDropReadsAt();
        Files.pieces.clear();
    }
}

std::int16_t OpenFound(const EntryPlace& place, const DosListing& listing, const DosEntry& entry,
                       HostFileInfo& info) {
    OpenedFile file{place};
    AheadPiece tail{NoHostFile, 0, {}};
    if (NextAheadIs(place)) {
        const HostAheadResult result = HostTakeAhead();
        file.block = std::move(Files.ahead.front().block);
        tail = {result.file, result.tailAt, std::move(Files.ahead.front().tail), result.tailRead};
        Files.ahead.pop_front();
        if (result.error != 0) {
            return result.error;
        }
        file.file = result.file;
        file.info = result.info;
        file.blockLength = result.read > 0 ? static_cast<std::size_t>(result.read) : 0;
    } else if (std::int16_t error =
                   OpenMakingRoom(listing, entry, HostSharing::DenyNone, false, file)) {
        return error;
    }
    info = file.info;
    HoldFile(std::move(file));
    if (tail.read > 0) {
        Files.pieces.push_front(std::move(tail)); // a piece of the file held
    } else if (tail.bytes != nullptr) {
        Files.spareTails.push_back(std::move(tail.bytes));
    }
    return 0;
}

std::int16_t OpenNamed(const ByteString& name, std::uint8_t access, std::uint8_t sharing,
                       OpenedFile& file) {
    if (TakeDeviceError()) {
        return DosDriveNotReady;
    }
    EntryPlace place;
    const std::int16_t error = ResolveFile(name, place);
    return error != 0 ? error : OpenEntry(place, access, sharing, file);
}

std::int16_t ResolveFile(const ByteString& name, EntryPlace& place) {
    ResolvedPath resolved;
    if (std::int16_t error = ResolveDosPath(name, false, resolved); error != 0) {
        return error;
    }
    const DosLocation& location = resolved.location;
    if (location.last == "." || location.last == "..") {
        return DosAccessDenied;
    }
    if (resolved.index < 0) {
        return DosFileNotFound;
    }
    place = {location.listing, static_cast<std::uint32_t>(resolved.index)};
    return ListingByNumber(place.listing)->entries[place.entry].isDirectory ? DosAccessDenied : 0;
}

std::int16_t OpenEntry(const EntryPlace& place, std::uint8_t access, std::uint8_t sharing,
                       OpenedFile& file) {
    // DOS's access and sharing codes are the host's, in the same order.
    if (HeldServes(place, access)) {
        const HostFileInfo& held = Files.held.info;
        if (access != DosAccessRead && !(held.writable && held.mayWrite)) {
            return DosAccessDenied; // as the host would refuse it
        }
        if (std::int16_t refused =
                HostShareFile(Files.held.file, static_cast<HostSharing>(sharing))) {
            return refused;
        }
        file = std::exchange(Files.held, OpenedFile{});
        file.lookedNow = false;
        return 0;
    }
    const DosListing& listing = *ListingByNumber(place.listing);
    const DosEntry& entry = listing.entries[place.entry];
    file = OpenedFile{place, NoHostFile, static_cast<HostAccess>(access), {}, true};
    return OpenMakingRoom(listing, entry, static_cast<HostSharing>(sharing), entry.readWhenListed,
                          file);
}

std::int16_t ReadOpened(OpenedFile& file, std::uint64_t& position, std::uint8_t* buffer,
                        std::size_t count, std::size_t& read) {
    read = 0;
    if (TakeDeviceError()) {
        return DosDriveNotReady;
    }
    while (read < count && position <= static_cast<std::uint64_t>(LLONG_MAX)) {
        const std::uint64_t offset = position - file.blockStart;
        if (position < file.blockStart || offset >= file.blockLength) {
            if (TakePiece(file, position)) {
                continue;
            }
            if (file.block == nullptr) {
                file.block = std::make_unique_for_overwrite<FileBlock>();
            }
            // Far ahead of the block lies a header past a big entry: only it is read there.
            // Behind the block the walk has come back from the directory to go on.
            const bool farAhead =
                position >= file.blockStart && offset >= file.blockLength + FileBlockSize;
            const std::size_t length =
                farAhead ? std::clamp(count - read, PieceSize, FileBlockSize) : FileBlockSize;
            const long filled = HostReadAt(file.file, file.block->data(), length, position);
            file.blockStart = position;
            file.blockLength = filled > 0 ? static_cast<std::size_t>(filled) : 0;
            if (filled <= 0) {
                return filled < 0 && read == 0 ? DosDriveNotReady : 0;
            }
            continue;
        }
        const std::size_t take = std::min<std::uint64_t>(count - read, file.blockLength - offset);
        std::memcpy(buffer + read, file.block->data() + offset, take);
        read += take;
        position += take;
    }
    return 0;
}

bool LookNow(OpenedFile& file) {
    if (!file.lookedNow) {
        file.lookedNow = HostLookAtOpenFile(file.file, file.info);
    }
    return file.lookedNow;
}

void CloseOpened(OpenedFile&& file) {
    file.block.reset();
    file.blockLength = 0;
    HoldFile(std::move(file));
}

bool MakeRoomForOpen() {
    const bool aheadKept = !Files.ahead.empty();
    DropAhead();
    return ReleaseHeld() || aheadKept;
}

void ResetDosFiles() {
    for (const DosHandle& entry : Files.handles) {
        if (entry.opened.file != NoHostFile) {
            HostCloseFile(entry.opened.file);
        }
    }
    MakeRoomForOpen();
    Files = FilesState{};
    HostResetFiles();
}

std::int16_t DosOpen(const ByteString& name, std::uint8_t mode, std::int16_t& handle) {
    if (TakeDeviceError()) {
        return DosDriveNotReady;
    }
    std::uint8_t access = mode & 0x0F;
    std::uint8_t sharing = (mode >> 4) & 0x07; // bit 7, no inheritance, means nothing here
    if (access > DosAccessReadWrite || sharing > DosShareDenyNone) {
        return DosInvalidAccess;
    }
    EntryPlace place;
    if (std::int16_t error = ResolveFile(name, place); error != 0) {
        return error;
    }
    auto free =
        std::find_if(Files.handles.begin() + FirstFileHandle, Files.handles.end(),
                     [](const DosHandle& entry) { return entry.opened.file == NoHostFile; });
    if (free == Files.handles.end()) {
        return DosTooManyOpenFiles;
    }
    if (std::int16_t error = OpenEntry(place, access, sharing, free->opened)) {
        return error;
    }
    free->access = access;
    handle = static_cast<std::int16_t>(free - Files.handles.begin());
    return 0;
}

std::int16_t DosRead(std::int16_t handle, std::uint8_t* buffer, std::uint16_t count,
                     std::uint16_t& read) {
    read = 0;
    DosHandle* entry = nullptr;
    if (std::int16_t error = Operand(handle, entry)) {
        return error;
    }
    if (entry->access == DosAccessWrite) {
        return DosAccessDenied;
    }
    std::size_t got = 0;
    const std::int16_t error = ReadOpened(entry->opened, entry->position, buffer, count, got);
    read = static_cast<std::uint16_t>(got);
    return error;
}

std::int16_t DosClose(std::int16_t handle) {
    bool deviceError = TakeDeviceError();
    DosHandle* entry = HandleOf(handle);
    if (entry == nullptr) {
        return deviceError ? DosDriveNotReady : DosInvalidHandle;
    }
    CloseOpened(std::move(entry->opened));
    *entry = DosHandle{};
    return deviceError ? DosDriveNotReady : 0;
}

std::int16_t DosGetFileStamp(std::int16_t handle, std::uint16_t& date, std::uint16_t& time) {
    DosHandle* entry = nullptr;
    if (std::int16_t error = Operand(handle, entry)) {
        return error;
    }
    if (!LookNow(entry->opened)) {
        return DosDriveNotReady;
    }
    HostTimeToStamp(entry->opened.info.modified, date, time);
    return 0;
}

std::int16_t DosSetFileStamp(std::int16_t handle, std::uint16_t date, std::uint16_t time) {
    DosHandle* entry = nullptr;
    if (std::int16_t error = Operand(handle, entry)) {
        return error;
    }
    std::int64_t moment = 0;
    if (!StampToHostSeconds(date, time, moment)) {
        return DosInvalidData;
    }
    if (std::int16_t error = HostSetModified(entry->opened.file, moment); error != 0) {
        return error;
    }
    entry->opened.info.modified = moment;
    return 0;
}

} // namespace korvane
