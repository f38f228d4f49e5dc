#include "archive/ArchiveReader.h"

#include "archive/DeviceErrorGuard.h"
#include "archive/LittleEndian.h"
#include "archive/ZipCentralDirectory.h"
#include "platform/Dos.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>

namespace korvane {

namespace {

constexpr std::size_t NameLimit = 78;
constexpr std::size_t ArchiveNameSize = 82;
constexpr std::size_t MaskLimit = 12;
constexpr std::size_t MaskDotPlace = 8;
constexpr std::size_t HeaderSize = 128;
constexpr std::size_t ZipHeaderSize = 30;
constexpr std::size_t ZipNameRoom = HeaderSize - ZipHeaderSize;
constexpr std::size_t ArcHeaderSize = 25;
constexpr std::size_t ArcSizeFieldSize = 4;
constexpr std::size_t ArcNameLength = 12;
constexpr std::uint8_t ArcMarker = 0x1A;
constexpr std::uint8_t ArcShortHeaderMethod = 1;
constexpr std::uint16_t SizesAfterData = 0x0008;
constexpr std::uint32_t Escape32 = 0xFFFFFFFF;
constexpr std::uint32_t ZipLocalSignature = 0x04034B50; // "PK", 3, 4
constexpr std::uint16_t Zip64ExtraTag = 0x0001;
constexpr std::int16_t NoFile = -1;
constexpr std::int16_t NameHoldsQuery = 3;
constexpr std::int16_t EmptyName = 3;
constexpr std::int16_t NoEntry = -1;

// The reader's program-wide state.
std::int16_t ArchiveHandle = NoFile;
Flag ZipMode = FlagFalse;
Flag WalkEnded = FlagFalse;
char ArchiveName[ArchiveNameSize + 1] = {};
std::size_t ArchiveNameLength = 0;
std::uint8_t MaskText[MaskLimit] = {};
std::size_t MaskTextLength = 0;
MatchForm EntryMask{};
// The mask holds "*" in every place of both fields, as "*.*" does: every name matches it.
bool MaskSelectsAll = false;
// EntryMask and MaskSelectsAll are the form of MaskText.
bool MaskFormed = false;
std::uint8_t HeaderBuffer[HeaderSize] = {};
MatchForm EntryNameForm{};
// The file position, counted here so that nothing needs to ask the platform for it.
std::uint64_t WalkPosition = 0;
// The error of the walk's last read that failed, 0 while none did: a first header that could not
// be read is not a file without entries.
std::int16_t ReadError = 0;
// Room for what a header holds beyond HeaderBuffer: the end of a long name, an extra field.
std::uint8_t Overflow[0x10000];

bool ArchiveIsOpen() {
    return ArchiveHandle != NoFile;
}

// A read under the device-error guard, for when a device error can come.
[[gnu::noinline]] std::int16_t GuardedRead(std::uint8_t* buffer, std::uint16_t count,
                                           std::uint16_t& got) {
    return DeviceErrorGuard([&] { return DosRead(ArchiveHandle, buffer, count, got); });
}

// Reads exactly count bytes into buffer; a short read keeps what it got and fails. A walk reads
// twice per entry, so this is made part of each caller, and the platform is called directly
// while no device error can come.
[[gnu::always_inline]] inline bool ReadExactly(std::uint8_t* buffer, std::size_t count) {
    std::uint16_t got = 0;
    const auto wanted = static_cast<std::uint16_t>(count);
    const std::int16_t status = DosDeviceErrorExpected()
                                    ? GuardedRead(buffer, wanted, got)
                                    : DosRead(ArchiveHandle, buffer, wanted, got);
    if (status != 0) {
        ReadError = status;
        return false;
    }
    WalkPosition += got;
    return got == wanted;
}

// A move forward under the device-error guard, as ReadExactly's reads are; made part of its
// caller as they are.
[[gnu::always_inline]] inline std::int16_t Move(std::uint32_t step) {
    return DosDeviceErrorExpected()
               ? DeviceErrorGuard([&] { return DosMoveForward(ArchiveHandle, step); })
               : DosMoveForward(ArchiveHandle, step);
}

// Moves forward over distance bytes. The walk never goes back: a distance that would take the
// position past what a file can hold stops at the farthest position, where the next header read
// comes up short. Made part of each caller, as ReadExactly is.
[[gnu::always_inline]] inline bool MoveForward(std::uint64_t distance) {
    std::int16_t status = 0;
    if (distance <= std::numeric_limits<std::uint32_t>::max()) {
        status = Move(static_cast<std::uint32_t>(distance));
    } else {
        constexpr auto Farthest =
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        distance = std::min(distance, WalkPosition >= Farthest ? 0 : Farthest - WalkPosition);
        std::uint64_t position = 0;
        auto offset = static_cast<std::int64_t>(distance);
        status = DeviceErrorGuard([&] { return DosSeek(ArchiveHandle, 1, offset, position); });
    }
    if (status != 0) {
        return false;
    }
    WalkPosition += distance;
    return true;
}

bool EntrySelected(const std::uint8_t* name, std::size_t length) {
    if (MaskSelectsAll) {
        return true; // the name's form could not fail to match
    }
    EntryNameForm = MakeMatchForm(name, length, false);
    return MaskTextLength > 0 && MaskMatches(EntryMask, EntryNameForm);
}

// Reads the central directory the first time an entry needs it, and comes back to the walk.
bool CentralDirectoryReady() {
    if (!ZipCentralDirectoryTried()) {
        LoadZipCentralDirectory(ArchiveHandle);
        std::uint64_t position = 0;
        auto back = static_cast<std::int64_t>(WalkPosition);
        if (DeviceErrorGuard([&] { return DosSeek(ArchiveHandle, 0, back, position); }) != 0) {
            return false;
        }
    }
    return true;
}

// A data descriptor is 12 or 16 bytes (20 or 24 with 8-byte sizes), its signature optional;
// the next header's position tells which. Without a fitting gap it is taken to be signed.
std::uint64_t DescriptorSize(const ZipRecordSizes& sizes, std::uint64_t dataEnd) {
    if (sizes.nextStart >= dataEnd) {
        std::uint64_t gap = sizes.nextStart - dataEnd;
        if (gap == 12 || gap == 16 || gap == 20 || gap == 24) {
            return gap;
        }
    }
    return sizes.wideSizes ? 24 : 16;
}

// The compressed size from a local ZIP64 extra field, which holds both sizes, uncompressed
// first; one that holds a single size holds the one that was escaped.
bool Zip64CompressedSize(const std::uint8_t* extra, std::size_t length, std::uint64_t& size) {
    std::size_t at = 0;
    while (at + 4 <= length) {
        std::uint16_t tag = Get16(extra + at);
        std::size_t dataSize = std::min<std::size_t>(Get16(extra + at + 2), length - at - 4);
        const std::uint8_t* data = extra + at + 4;
        if (tag == Zip64ExtraTag && dataSize >= 16) {
            size = Get64(data + 8);
            return true;
        }
        if (tag == Zip64ExtraTag && dataSize >= 8 && Get32(HeaderBuffer + 22) != Escape32) {
            size = Get64(data);
            return true;
        }
        at += 4 + dataSize;
    }
    return false;
}

// The distance from behind the name to the next local header. Sizes given after the data come
// from the central directory; an escaped size from the ZIP64 extra field.
bool ZipDistance(std::uint64_t headerPosition, std::uint64_t& distance) {
    std::uint16_t nameLength = Get16(HeaderBuffer + 26);
    std::uint16_t extraLength = Get16(HeaderBuffer + 28);
    std::uint32_t compressed = Get32(HeaderBuffer + 18);
    distance = std::uint64_t{compressed} + extraLength;
    if ((Get16(HeaderBuffer + 6) & SizesAfterData) != 0) {
        if (!CentralDirectoryReady()) {
            return false;
        }
        ZipRecordSizes sizes{};
        if (FindZipRecord(headerPosition, sizes)) {
            std::uint64_t dataEnd =
                headerPosition + ZipHeaderSize + nameLength + extraLength + sizes.compressedSize;
            distance = extraLength + sizes.compressedSize + DescriptorSize(sizes, dataEnd);
            return true;
        }
    }
    if (compressed == Escape32) {
        if (!ReadExactly(Overflow, extraLength)) {
            return false;
        }
        std::uint64_t wide = compressed;
        Zip64CompressedSize(Overflow, extraLength, wide);
        distance = wide;
    }
    return true;
}

// Made part of ReadEntry, and so of ArchiveNext: it runs once per entry.
[[gnu::always_inline]] inline bool ReadZipEntry() {
    std::uint64_t headerPosition = WalkPosition;
    if (!ReadExactly(HeaderBuffer, ZipHeaderSize)) {
        return false;
    }
    if (Get32(HeaderBuffer) != ZipLocalSignature) {
        return false;
    }
    std::size_t nameLength = Get16(HeaderBuffer + 26);
    // Every entry selected and the compressed size in the header: the name needs no reading, it
    // need only be there, and where the handle's buffer holds it, it is. The walk moves over it
    // with the data, as far as the name's reading and the move after it would have taken it.
    const std::uint32_t compressed = Get32(HeaderBuffer + 18);
    if (MaskSelectsAll && (Get16(HeaderBuffer + 6) & SizesAfterData) == 0 &&
        compressed != Escape32 && DosBytesInPlace(ArchiveHandle) >= nameLength) {
        return MoveForward(std::uint64_t{nameLength} + Get16(HeaderBuffer + 28) + compressed);
    }
    std::size_t kept = std::min(nameLength, ZipNameRoom);
    if (!ReadExactly(HeaderBuffer + ZipHeaderSize, kept) ||
        (nameLength > kept && !ReadExactly(Overflow, nameLength - kept))) {
        return false;
    }
    std::uint64_t distance = 0;
    return EntrySelected(HeaderBuffer + ZipHeaderSize, kept) &&
           ZipDistance(headerPosition, distance) && MoveForward(distance);
}

bool ReadArcEntry() {
    if (!ReadExactly(HeaderBuffer, ArcHeaderSize)) {
        return false;
    }
    if (HeaderBuffer[0] != ArcMarker || HeaderBuffer[1] == ArcMarker || HeaderBuffer[2] < 0x21 ||
        HeaderBuffer[2] > 0x7E) {
        return false;
    }
    if (HeaderBuffer[1] != ArcShortHeaderMethod &&
        !ReadExactly(HeaderBuffer + ArcHeaderSize, ArcSizeFieldSize)) {
        return false;
    }
    const std::uint8_t* name = HeaderBuffer + 2;
    std::size_t length = 0;
    while (length < ArcNameLength && name[length] != 0) {
        ++length;
    }
    return EntrySelected(name, length) && MoveForward(Get32(HeaderBuffer + 15));
}

[[gnu::always_inline]] inline bool ReadEntry() {
    return ZipMode != FlagFalse ? ReadZipEntry() : ReadArcEntry();
}

// Copies the caller's name into ArchiveName; gives 0, or the status that refuses the name: the
// first "*" or "?" among the characters taken does.
std::int16_t TakeArchiveName(const ByteString& name) {
    const char* text = name.data();
    const std::size_t length = strnlen(text, std::min(name.size(), NameLimit));
    const void* star = std::memchr(text, '*', length);
    const void* query = std::memchr(text, '?', length);
    if (star != nullptr || query != nullptr) {
        return query == nullptr || (star != nullptr && star < query) ? NoEntry : NameHoldsQuery;
    }
    std::memcpy(ArchiveName, text, length);
    ArchiveNameLength = length;
    if (std::memchr(text, '.', length) == nullptr) {
        std::memcpy(ArchiveName + ArchiveNameLength, ".ARC", 4);
        ArchiveNameLength += 4;
    }
    ArchiveName[ArchiveNameLength] = '\0';
    return 0;
}

// Whether the mask whose form is made is this text.
bool IsFormedMask(const char* text, std::size_t length) {
    return MaskFormed && length == MaskTextLength && std::memcmp(MaskText, text, length) == 0;
}

void TakeMask(const ByteString& mask) {
    // The redater hands over the same mask for every archive: its form is made once. A mask of
    // the kept text's length and characters is that text (the kept text holds no NUL), and is
    // known before its end is looked for.
    if (IsFormedMask(mask.data(), mask.size())) {
        return;
    }
    const std::size_t limit = std::min(mask.size(), MaskLimit);
    const std::size_t length = strnlen(mask.data(), limit);
    if (IsFormedMask(mask.data(), length)) {
        return;
    }
    std::memcpy(MaskText, mask.data(), length);
    MaskTextLength = length;
    MaskFormed = true;
    EntryMask = MakeMatchForm(MaskText, MaskTextLength, true);
    MaskSelectsAll = MaskTextLength > 0;
    for (std::size_t place = 0; place < EntryMask.size(); ++place) {
        MaskSelectsAll = MaskSelectsAll && (place == MaskDotPlace || EntryMask[place] == '*');
    }
}

std::int16_t EndWalk(std::int16_t status) {
    WalkEnded = FlagTrue;
    return status;
}

std::int16_t OpenArchiveFile() {
    std::uint8_t mode =
        DosMajorVersion() >= 3 ? DosShareDenyWrite * 16 + DosAccessRead : DosAccessRead;
    // The name as the platform takes it, in a text that keeps its room from one archive to the
    // next.
    static ByteString name;
    name.assign(ArchiveName, ArchiveNameLength);
    std::int16_t handle = NoFile;
    std::int16_t status = DeviceErrorGuard([&] { return DosOpen(name, mode, handle); });
    if (status == 0) {
        ArchiveHandle = handle;
        WalkPosition = 0;
        ReadError = 0;
        ResetZipCentralDirectory();
    }
    return status;
}

} // namespace

std::int16_t ArchiveOpen(const ByteString& name, const ByteString& mask) {
    if (ArchiveIsOpen()) {
        return EndWalk(NoEntry);
    }
    if (name.empty()) {
        return EndWalk(EmptyName);
    }
    WalkEnded = FlagFalse;
    if (std::int16_t refused = TakeArchiveName(name); refused != 0) {
        return EndWalk(refused);
    }
    ZipMode = ToFlag(ArchiveNameLength >= 3 && ArchiveName[ArchiveNameLength - 3] == 'Z' &&
                     ArchiveName[ArchiveNameLength - 2] == 'I');
    if (mask.empty()) {
        return EndWalk(NoEntry);
    }
    TakeMask(mask);
    if (std::int16_t failed = OpenArchiveFile(); failed != 0) {
        return EndWalk(failed);
    }
    return ReadEntry() ? 0 : EndWalk(ReadError != 0 ? ReadError : NoEntry);
}

std::int16_t ArchiveNext() {
    if (WalkEnded != FlagFalse || !ArchiveIsOpen()) {
        return EndWalk(NoEntry);
    }
    return ReadEntry() ? 0 : EndWalk(NoEntry);
}

void ArchiveClose() {
    if (!ArchiveIsOpen()) {
        return;
    }
    std::int16_t handle = ArchiveHandle;
    DeviceErrorGuard([&] { return DosClose(handle); });
    ArchiveHandle = NoFile;
    ResetZipCentralDirectory();
}

void EntryDate(std::int16_t& month, std::int16_t& day, std::int16_t& year) {
    std::uint16_t date = Get16(HeaderBuffer + (ZipMode != FlagFalse ? 12 : 19));
    day = static_cast<std::int16_t>(date & 0x1F);
    month = static_cast<std::int16_t>((date >> 5) & 0x0F);
    year = static_cast<std::int16_t>(1980 + (date >> 9));
}

void EntryTime(std::int16_t& hour, std::int16_t& minute, std::int16_t& second) {
    std::uint16_t time = Get16(HeaderBuffer + (ZipMode != FlagFalse ? 10 : 21));
    hour = static_cast<std::int16_t>(time >> 11);
    minute = static_cast<std::int16_t>((time >> 5) & 0x3F);
    second = static_cast<std::int16_t>(2 * (time & 0x1F));
}

void ResetArchiveReader() {
    ArchiveClose();
    ZipMode = FlagFalse;
    WalkEnded = FlagFalse;
    ArchiveNameLength = 0;
    ArchiveName[0] = '\0';
    MaskTextLength = 0;
    EntryMask = MatchForm{};
    MaskSelectsAll = false;
    MaskFormed = false;
    EntryNameForm = MatchForm{};
    std::fill(std::begin(HeaderBuffer), std::end(HeaderBuffer), std::uint8_t{0});
    WalkPosition = 0;
}

} // namespace korvane
