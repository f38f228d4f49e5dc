// The DOS services over the Windows host, on real files in temporary folders: the system's own
// drives and working directories, attributes, sharing modes, reads at an offset and stamps.
#include "archive/ArchiveFile.h"
#include "dos/Dos.h"
#include "run/ProgramReset.h"
#include "support_lib/TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>
#include <windows.h>

namespace korvane {
namespace {

using test::ReadFile;
using test::ShortTempDir;
using test::WorkingDirectory;
using test::WriteFile;
namespace fs = std::filesystem;

// Each case makes real files in its own temporary folder, works on them through the DOS calls, and
// checks the outcome against what Win32 or the test helpers see on disk. The reset on both sides
// of a case keeps open handles, searches and remembered directories from passing between cases.
class DosOnWindows : public ::testing::Test {
  protected:
    void SetUp() override { ResetProgram(); }
    void TearDown() override { ResetProgram(); }

    // A file in the folder with these bytes and attributes; its DOS path.
    std::string Make(const std::string& name, const std::string& bytes,
                     DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
        // The bytes go in before the attributes, since a file already marked read-only can't be
        // opened for writing.
        WriteFile(dir / name, bytes);
        SetFileAttributesW((dir / name).c_str(), attributes);
        return At(name);
    }
    std::string At(const std::string& name) const { return dir.DosPath() + "\\" + name; }

    ShortTempDir dir;
};

// Drives count from zero here, so a path on C: gives 2. The path must begin with its drive letter.
std::uint8_t DriveOf(const fs::path& path) {
    return static_cast<std::uint8_t>(std::toupper(path.string()[0]) - 'A');
}

// A drive the system has other than this one, or 26 when it has none.
std::uint8_t AnotherDrive(std::uint8_t drive) {
    // Bit 0 stands for A:, bit 1 for B: and so on. With only C: and D: present the mask is binary
    // 1100, and asking for a drive other than 2 gives 3.
    const DWORD drives = GetLogicalDrives();
    for (std::uint8_t other = 0; other < 26; ++other) {
        if (other != drive && (drives & (DWORD{1} << other)) != 0) {
            return other;
        }
    }
    return 26;
}

// A read may come back shorter than asked: 100 bytes asked of a 15-byte file give a text of 15, as
// the buffer is cut to the count DosRead reports.
std::string Read(std::int16_t handle, std::uint16_t count) {
    std::vector<std::uint8_t> buffer(count);
    std::uint16_t read = 0;
    EXPECT_EQ(DosRead(handle, buffer.data(), count, read), 0);
    return std::string(buffer.begin(), buffer.begin() + read);
}

// Another program's open of a file, as Windows gives it.
HANDLE OpenElsewhere(const fs::path& path, DWORD access, DWORD sharing) {
    // OPEN_EXISTING neither creates nor empties the file. A refusal comes back as
    // INVALID_HANDLE_VALUE, and a handle that is given is the caller's to close.
    return CreateFileW(path.c_str(), access, sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

// DosFindNext takes no pattern and goes on with the search DosFindFirst began, so no other search
// may start inside the loop. Whatever nonzero status comes ends it, and a first search that fails
// gives an empty set.
std::set<std::string> Found(const std::string& pattern, std::uint8_t mask) {
    std::set<std::string> names;
    for (std::int16_t status = DosFindFirst(pattern, mask); status == 0; status = DosFindNext()) {
        names.insert(DosCurrentSearchRecord()->name);
    }
    return names;
}

TEST_F(DosOnWindows, TheCurrentDriveAndEachDrivesDirectoryAreTheSystems) {
    const std::uint8_t drive = DriveOf(dir.Path());
    // DOS reports a directory without its drive and leading backslash, so three characters go:
    // "C:\TEMP\X" becomes "TEMP\X".
    const std::string below = dir.DosPath().substr(3);
    fs::create_directory(dir / "SUB");
    {
        // Typed in another case than the entries have on disk, as a user may type it.
        std::string typed = (dir / "sub").string();
        for (char& c : typed) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        WorkingDirectory inside(typed);
        // The reset must follow the change of directory, because the DOS side asks for a drive's
        // directory once and then keeps the answer.
        ResetProgram();
        ByteString path;
        EXPECT_EQ(DosCurrentDrive(), drive);
        ASSERT_EQ(DosCurrentDirectory(0, path), 0);
        EXPECT_EQ(path, below + "\\SUB");
        // In this call 0 means the current drive and 1 means A:, hence the one added to the
        // zero-based number. Both forms must agree for the current drive.
        ASSERT_EQ(DosCurrentDirectory(static_cast<std::uint8_t>(drive + 1), path), 0);
        EXPECT_EQ(path, below + "\\SUB");
    }
    // The other drives keep a directory each, which a command processor records as "=X:".
    const std::uint8_t other = AnotherDrive(drive);
    if (other == 26) {
        GTEST_SKIP() << "this system has one drive";
    }
    const std::string root = std::string(1, static_cast<char>('A' + other)) + ":\\";
    // With another drive current, the folder's drive can no longer take its directory from the
    // process's working directory, and the "=X:" variable has to supply it.
    WorkingDirectory onTheOther(root);
    const std::wstring name = L"=" + std::wstring(1, static_cast<wchar_t>(L'A' + drive)) + L":";
    ASSERT_TRUE(SetEnvironmentVariableW(name.c_str(), dir.Path().c_str()));
    ResetProgram();
    ByteString path;
    EXPECT_EQ(DosCurrentDrive(), other);
    ASSERT_EQ(DosCurrentDirectory(static_cast<std::uint8_t>(drive + 1), path), 0);
    EXPECT_EQ(path, below);
    // A null value deletes the variable, which belongs to the whole process and would otherwise
    // reach later cases.
    SetEnvironmentVariableW(name.c_str(), nullptr);
    ResetProgram(); // a run asks each drive's directory once
    ASSERT_EQ(DosCurrentDirectory(static_cast<std::uint8_t>(drive + 1), path), 0);
    EXPECT_EQ(path, ""); // a drive not visited yet is at its root
}

TEST_F(DosOnWindows, ALetterWithoutADriveIsNoDrive) {
    const DWORD drives = GetLogicalDrives();
    std::uint8_t missing = 0;
    // Stops at the lowest clear bit: with only C: and D: present that is bit 0, so A: is the
    // missing letter.
    while (missing < 26 && (drives & (DWORD{1} << missing)) != 0) {
        ++missing;
    }
    ASSERT_LT(missing, 26) << "every letter has a drive";
    ByteString path = "unchanged";
    EXPECT_EQ(DosCurrentDirectory(static_cast<std::uint8_t>(missing + 1), path), DosInvalidDrive);
    // A failed call leaves the caller's text as it was.
    EXPECT_EQ(path, "unchanged");
    std::int16_t handle = -1;
    const std::string name = std::string(1, static_cast<char>('A' + missing)) + ":\\A.ZIP";
    EXPECT_EQ(DosOpen(name, DosAccessRead, handle), DosPathNotFound);
}

TEST_F(DosOnWindows, HiddenAndSystemFilesAreFoundOnlyWhenAskedFor) {
    Make("PLAIN.ZIP", "plain");
    Make("RDONLY.ZIP", "read-only", FILE_ATTRIBUTE_READONLY);
    Make("HIDDEN.ZIP", "hidden", FILE_ATTRIBUTE_HIDDEN);
    Make("SYSTEM.ZIP", "system", FILE_ATTRIBUTE_SYSTEM);
    fs::create_directory(dir / "FOLDER.ZIP");
    // A read-only file needs no asking for, so a mask of 0 still finds it, while hidden and system
    // files and the folder are passed over.
    EXPECT_EQ(Found(At("*.ZIP"), 0), (std::set<std::string>{"PLAIN.ZIP", "RDONLY.ZIP"}));
    // 0x27 is archive 0x20, system 4, hidden 2 and read-only 1. The directory bit 0x10 isn't in
    // it, so FOLDER.ZIP stays out though its name matches.
    EXPECT_EQ(Found(At("*.ZIP"), 0x27),
              (std::set<std::string>{"HIDDEN.ZIP", "PLAIN.ZIP", "RDONLY.ZIP", "SYSTEM.ZIP"}));
    ASSERT_EQ(DosFindFirst(At("RDONLY.ZIP"), 0), 0);
    // Make set the read-only attribute alone, which cleared the host's archive attribute, yet the
    // DOS record still shows the archive bit.
    EXPECT_EQ(DosCurrentSearchRecord()->attribute, DosArchive | DosReadOnly);
    EXPECT_EQ(DosCurrentSearchRecord()->size, 9u);
    ASSERT_EQ(DosFindFirst(At("HIDDEN.ZIP"), 0x27), 0);
    EXPECT_EQ(DosCurrentSearchRecord()->attribute & DosHidden, DosHidden);
    EXPECT_EQ(DosFindFirst(At("SYSTEM.ZIP"), 0), DosFileNotFound);
}

TEST_F(DosOnWindows, AReadOnlyFileIsRefusedForWritingAndStaysAsItWas) {
    const std::string name = Make("RDONLY.ZIP", "read-only bytes", FILE_ATTRIBUTE_READONLY);
    const std::int64_t stamp = test::ModifiedTime(dir / "RDONLY.ZIP");
    std::int16_t handle = -1;
    EXPECT_EQ(DosOpen(name, DosAccessWrite, handle), DosAccessDenied);
    EXPECT_EQ(DosOpen(name, DosAccessReadWrite, handle), DosAccessDenied);
    // The mode byte holds the access in its low bits and the sharing mode from bit 4 up, so
    // multiplying by 16 puts the sharing mode in place.
    ASSERT_EQ(DosOpen(name, DosShareDenyWrite * 16 + DosAccessRead, handle), 0);
    EXPECT_EQ(Read(handle, 100), "read-only bytes");
    EXPECT_EQ(DosClose(handle), 0);
    EXPECT_EQ(ReadFile(dir / "RDONLY.ZIP"), "read-only bytes");
    EXPECT_EQ(test::ModifiedTime(dir / "RDONLY.ZIP"), stamp);
}

TEST_F(DosOnWindows, SharingModesAreKeptWithOtherPrograms) {
    const std::string name = Make("SHARED.ZIP", "shared");
    const fs::path path = dir / "SHARED.ZIP";
    const DWORD all = FILE_SHARE_READ | FILE_SHARE_WRITE;
    struct Case {
        std::uint8_t sharing;
        bool othersRead;
        bool othersWrite;
    };
    // Mode 1 shuts out readers and writers alike, and mode 3 shuts out readers only.
    for (const Case& c : {Case{DosShareDenyWrite, true, false}, Case{1, false, false},
                          Case{3, false, true}, Case{DosShareDenyNone, true, true}}) {
        SCOPED_TRACE(static_cast<int>(c.sharing));
        std::int16_t handle = -1;
        ASSERT_EQ(DosOpen(name, static_cast<std::uint8_t>(c.sharing * 16), handle), 0);
        for (const auto& [access, allowed] :
             {std::pair<DWORD, bool>{GENERIC_READ, c.othersRead},
              std::pair<DWORD, bool>{GENERIC_WRITE, c.othersWrite}}) {
            // This open shares both reading and writing, so a refusal can only come from the
            // sharing mode the DOS handle holds.
            const HANDLE other = OpenElsewhere(path, access, all);
            EXPECT_EQ(other != INVALID_HANDLE_VALUE, allowed) << access;
            if (other != INVALID_HANDLE_VALUE) {
                CloseHandle(other);
            }
        }
        EXPECT_EQ(DosClose(handle), 0);
    }
    // A file another program writes can't be opened by one that denies writing.
    const HANDLE writer = OpenElsewhere(path, GENERIC_WRITE, all);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    std::int16_t handle = -1;
    EXPECT_EQ(DosOpen(name, DosShareDenyWrite * 16 + DosAccessRead, handle), DosSharingViolation);
    ASSERT_EQ(DosOpen(name, DosShareDenyNone * 16 + DosAccessRead, handle), 0);
    EXPECT_EQ(DosClose(handle), 0);
    CloseHandle(writer);
    EXPECT_EQ(ReadFile(path), "shared");
}

TEST_F(DosOnWindows, ReadsComeFromTheirOffsetAndEndAtTheEnd) {
    std::string bytes(100000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The term i * 7 alone would repeat every 256 bytes. Adding i / 251 shifts it, so byte 0
        // is 0 but byte 256 is 1, and a read from the wrong block shows.
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    }
    ArchiveFile file;
    ASSERT_EQ(OpenArchiveFile(Make("DATA.BIN", bytes), file), 0);
    auto next16 = [&file] {
        std::string read(16, '\0');
        read.resize(ReadUpTo(file, reinterpret_cast<std::uint8_t*>(read.data()), 16));
        return read;
    };
    // The offsets go back as well as forward. The last leaves only 10 bytes before the end, and
    // substr shortens the expected text in the same way.
    for (std::uint64_t offset : {70000, 5, 32768, 99990}) {
        ASSERT_TRUE(MoveTo(file, offset));
        EXPECT_EQ(next16(), bytes.substr(static_cast<std::size_t>(offset), 16)) << offset;
    }
    EXPECT_EQ(next16(), "");
    // From 100000 this lands at 4295067295, which doesn't fit 32 bits. A position that wrapped
    // would be 99999, and the next read would give one byte instead of none.
    ASSERT_TRUE(MoveForward(file, 0xFFFFFFFFu));
    EXPECT_EQ(next16(), "");
    // Reaching the end, or reading beyond it, doesn't count as a read error.
    EXPECT_EQ(file.readError, 0);
    CloseArchiveFile(file);
}

// The round trip of a stamp on a handle the walk opens; the seconds on disk are checked from the
// Linux side, since the creation time wine shows is the Linux file's change time.
TEST_F(DosOnWindows, AStampSetOnAHandleOpenedForReadingIsReadBack) {
    const std::string name = Make("STAMP.ZIP", "stamp me");
    // Gives the file a known time in 2001, so the last check on the modified time can tell that
    // the new stamp reached the disk.
    test::SetModifiedTime(dir / "STAMP.ZIP", 1000000000);
    // The year counts from 1980, so 11 is 1991. It sits above four bits of month and five of day.
    const std::uint16_t date = (11 << 9) | (12 << 5) | 31;  // 31 December 1991
    // Seconds are kept in steps of two, so 29 stands for 58 and an odd second couldn't come back.
    const std::uint16_t time = (23 << 11) | (59 << 5) | 29; // 23:59:58
    std::int16_t handle = -1;
    ASSERT_EQ(DosOpen(name, DosShareDenyWrite * 16 + DosAccessRead, handle), 0);
    ASSERT_EQ(DosSetFileStamp(handle, date, time), 0);
    EXPECT_EQ(DosClose(handle), 0);
    // The stamp is then read through a fresh open, not from anything remembered about the first
    // handle.
    ResetProgram();
    std::uint16_t readDate = 0, readTime = 0;
    ASSERT_EQ(DosOpen(name, DosAccessRead, handle), 0);
    ASSERT_EQ(DosGetFileStamp(handle, readDate, readTime), 0);
    EXPECT_EQ(DosClose(handle), 0);
    EXPECT_EQ(readDate, date);
    EXPECT_EQ(readTime, time);
    EXPECT_NE(test::ModifiedTime(dir / "STAMP.ZIP"), 1000000000);
    EXPECT_EQ(ReadFile(dir / "STAMP.ZIP"), "stamp me");
}

// Names a Win32 path takes for devices can only be made, and removed, by their full "\\?\" name.
class DeviceNamedFile {
  public:
    // The prefix turns off Windows' own path handling, so the path must already be absolute and
    // written with backslashes. An existing file makes CREATE_NEW fail, and the constructor
    // throws.
    DeviceNamedFile(const fs::path& path, const std::string& bytes)
        : path_(L"\\\\?\\" + path.wstring()) {
        const HANDLE file = CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        const bool made =
            file != INVALID_HANDLE_VALUE &&
            ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        CloseHandle(file);
        if (!made) {
            throw std::runtime_error("cannot make " + path.string());
        }
    }
    // Objects local to a test are destroyed before the fixture's folder, so these files are gone
    // by the time the folder is removed.
    ~DeviceNamedFile() { DeleteFileW(path_.c_str()); }
    // A copy would delete the same file a second time.
    DeviceNamedFile(const DeviceNamedFile&) = delete;
    DeviceNamedFile& operator=(const DeviceNamedFile&) = delete;

  private:
    std::wstring path_;
};

TEST_F(DosOnWindows, NamesOutsideAsciiAndNamesOfDevicesAreTheFilesOnDisk) {
    WriteFile(dir.Path() / L"\u00C4rger \u65E5\u672C.zip", "umlaut and kanji");
    DeviceNamedFile nul(dir / "nul.zip", "not the null device");
    DeviceNamedFile con(dir / "con.zip", "not the console");
    std::set<std::string> names = Found(At("*.ZIP"), 0);
    // The DOS name of the non-ASCII file isn't fixed here. The count and, below, its content show
    // that it was listed and can be opened by the listed name.
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names.count("NUL.ZIP"), 1u);
    EXPECT_EQ(names.count("CON.ZIP"), 1u);
    std::set<std::string> contents;
    for (const std::string& found : names) {
        std::int16_t handle = -1;
        ASSERT_EQ(DosOpen(At(found), DosAccessRead, handle), 0) << found;
        // Had a name been taken for the null device, the read would give nothing instead of the
        // file's own text.
        contents.insert(Read(handle, 100));
        EXPECT_EQ(DosClose(handle), 0);
    }
    EXPECT_EQ(contents, (std::set<std::string>{"umlaut and kanji", "not the null device",
                                               "not the console"}));
}

} // namespace
} // namespace korvane
