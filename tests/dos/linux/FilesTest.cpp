// The file and directory services over real files in temporary directories.
#include "dos/Files.h"

#include "dos/Dos.h"
#include "run/ProgramReset.h"
#include "support_lib/TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace korvane {
namespace {

using test::DosPathOf;
using test::TempDir;
using test::WriteFile;

// Exercises the existence check, opening, block reading, closing, current directory and search
// services on real files in a temporary directory. A test makes host files through dir, then
// reaches them by DOS paths built on Base(). Yes-or-no results are -1 and 0, and a refused open
// gives -1. Searches and injected device errors are state that outlives a single call, so the
// program is reset before and after each test.
class FilesTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetProgram(); }
    void TearDown() override { ResetProgram(); }

    std::string Base() const { return DosPathOf(dir.Path()) + "\\"; }

    TempDir dir;
};

TEST_F(FilesTest, FileExistsFindsEveryKindOfFileButNoDirectory) {
    WriteFile(dir / "plain.zip", "x");
    WriteFile(dir / ".hidden.zip", "x");
    WriteFile(dir / "locked.zip", "x");
    chmod((dir / "locked.zip").c_str(), 0444);
    std::filesystem::create_directory(dir / "sub");
    // A pattern counts as existing when something matches it, while a directory, an empty name and
    // a path through a missing directory all give 0.
    const std::pair<std::string, Flag> cases[] = {
        {Base() + "PLAIN.ZIP", -1},       {Base() + "plain.zip", -1}, {Base() + ".HIDDEN.ZIP", -1},
        {Base() + "LOCKED.ZIP", -1},      {Base() + "SUB", 0},        {Base() + "MISSING.ZIP", 0},
        {Base() + "NODIR\\PLAIN.ZIP", 0}, {Base() + "*.ZIP", -1},     {"", 0},
    };
    for (const auto& [name, exists] : cases) {
        EXPECT_EQ(FileExists(name), exists) << name;
    }
    // A search with mask 0 does not list the hidden file.
    std::vector<ByteString> found;
    for (std::int16_t s = DosFindFirst(Base() + "*.*", 0, DirSearch()); s == 0;
         s = DosFindNext(DirSearch())) {
        found.push_back(FoundName());
    }
    // SUB is absent too, as mask 0 leaves out directories, but the read-only file is listed.
    EXPECT_EQ(found, (std::vector<ByteString>{"LOCKED.ZIP", "PLAIN.ZIP"}));
}

TEST_F(FilesTest, NamesLongerThanSixtyFourBytesAreRefused) {
    // Build a directory path so that the whole DOS name is exactly 64, then 65, bytes.
    std::string base = Base();
    // Keeps the subtraction below from wrapping, as sizes are unsigned. With a base of 20 bytes,
    // sub gets 38, and 20 + 38 + 6 makes 64; AB.ZIP adds the one byte too many.
    ASSERT_LT(base.size(), 50u);
    std::string sub(64 - base.size() - 6, 'd'); // leaves room for "\A.ZIP"
    std::filesystem::create_directory(dir / sub);
    WriteFile(dir / sub / "A.ZIP", "x");
    WriteFile(dir / sub / "AB.ZIP", "x");
    std::string name64 = base + sub + "\\A.ZIP";
    std::string name65 = base + sub + "\\AB.ZIP";
    ASSERT_EQ(name64.size(), 64u);
    EXPECT_EQ(FileExists(name64), -1);
    EXPECT_EQ(FileExists(name65), 0);
    std::int16_t handle = OpenFile(name64, 0, 4);
    // Handles 0 to 4 are the standard ones, so a file's handle starts at 5.
    EXPECT_GE(handle, 5);
    CloseFile(handle);
    EXPECT_EQ(OpenFile(name65, 0, 4), -1);
}

TEST_F(FilesTest, ShortReadFillsTheFrontOfTheBufferOnly) {
    std::string bytes(100, '\0');
    for (int i = 0; i < 100; ++i) {
        // Bytes run from 1 to 100, each different from its neighbours, so data placed at a wrong
        // offset would show.
        bytes[static_cast<std::size_t>(i)] = static_cast<char>(i + 1);
    }
    WriteFile(dir / "SMALL.EXE", bytes);
    std::int16_t handle = OpenFile(Base() + "SMALL.EXE", 0, 4);
    ASSERT_GE(handle, 5);
    ByteString buffer(512, ' ');
    ReadBlock(handle, buffer);
    EXPECT_EQ(buffer.size(), 512u);
    EXPECT_EQ(buffer.substr(0, 100), bytes);
    EXPECT_EQ(buffer.substr(100), std::string(412, ' '));
    CloseFile(handle);
    // A closed handle, or none, leaves the buffer as it was.
    ByteString untouched(16, '*');
    // The variable still holds the number of the handle just closed.
    ReadBlock(handle, untouched);
    ReadBlock(-1, untouched);
    EXPECT_EQ(untouched, std::string(16, '*'));
    CloseFile(-1);
}

TEST_F(FilesTest, BufferLongerThanOneReadIsFilledWhole) {
    // More than a 16-bit count can ask for: 65535 bytes leave 4465 for a further read. The
    // different last byte shows that the final piece landed at the very end.
    std::string bytes(70000, 'q');
    bytes.back() = 'e';
    WriteFile(dir / "BIG.BIN", bytes);
    std::int16_t handle = OpenFile(Base() + "BIG.BIN", 0, 0);
    ByteString buffer(70000, ' ');
    ReadBlock(handle, buffer);
    EXPECT_EQ(buffer, bytes);
    CloseFile(handle);
}

TEST_F(FilesTest, RefusedModesOpenNothing) {
    WriteFile(dir / "A.ZIP", "x");
    WriteFile(dir / "LOCKED.ZIP", "x");
    chmod((dir / "LOCKED.ZIP").c_str(), 0444);
    // Access runs from 0 to 2 and sharing from 0 to 4, so the first four cases each put one value
    // just outside its range. The last two ask to write to a read-only file.
    const struct {
        std::string name;
        int access, sharing;
    } cases[] = {
        {"A.ZIP", 3, 0},       {"A.ZIP", 0, 5},      {"A.ZIP", -1, 0},     {"A.ZIP", 0, -1},
        {"MISSING.ZIP", 0, 0}, {"LOCKED.ZIP", 1, 0}, {"LOCKED.ZIP", 2, 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OpenFile(Base() + c.name, c.access, c.sharing), -1)
            << c.name << " " << c.access << " " << c.sharing;
    }
    // A refused open must not have emptied or changed the file.
    EXPECT_EQ(test::ReadFile(dir / "A.ZIP"), "x");
    for (int sharing = 0; sharing <= 4; ++sharing) {
        std::int16_t handle = OpenFile(Base() + "A.ZIP", 2, sharing);
        EXPECT_GE(handle, 5) << sharing;
        CloseFile(handle);
    }
}

int deviceErrorsSeen = 0;
// The count shows whether an operation reached DOS. After the handler returns 3, the open that met
// the error fails.
std::uint8_t CountDeviceError(std::uint16_t) {
    ++deviceErrorsSeen;
    return 3;
}

// A close of a standard handle never reaches DOS, so nothing of DOS's state can change: a
// device error waiting for the next file operation is still there after all five.
TEST_F(FilesTest, StandardHandlesAreNeverClosed) {
    WriteFile(dir / "A.ZIP", "x");
    deviceErrorsSeen = 0;
    DosSetDeviceErrorHandler(CountDeviceError);
    for (std::int16_t handle = 0; handle <= 4; ++handle) {
        DosInjectDeviceError(2);
        CloseFile(handle);
        EXPECT_EQ(deviceErrorsSeen, 0) << "handle " << handle << " was closed";
        // The file exists, so this open can fail only by meeting the error that the close left
        // waiting; the count then goes from 0 to 1.
        EXPECT_EQ(OpenFile(Base() + "A.ZIP", 0, 4), -1) << "handle " << handle;
        EXPECT_EQ(deviceErrorsSeen, 1) << "handle " << handle;
        deviceErrorsSeen = 0;
    }
    // The check itself: a close of a file's handle does reach DOS.
    std::int16_t handle = OpenFile(Base() + "A.ZIP", 0, 4);
    ASSERT_GE(handle, 5);
    DosInjectDeviceError(2);
    CloseFile(handle);
    EXPECT_EQ(deviceErrorsSeen, 1);
    struct stat info {};
    // fstat succeeds only on an open descriptor, so the process's own standard input and standard
    // error are still there.
    EXPECT_EQ(fstat(0, &info), 0);
    EXPECT_EQ(fstat(2, &info), 0);
}

TEST_F(FilesTest, CurrentDriveAndDirectory) {
    std::filesystem::create_directories(dir / "Deep Name" / "b");
    EXPECT_EQ(CurrentDriveLetter(), 'C');
    {
        test::WorkingDirectory root("/");
        EXPECT_EQ(CurrentDirectory(""), "\\");
        EXPECT_EQ(CurrentDirectory("C"), "\\");
    }
    test::WorkingDirectory deep(dir / "Deep Name" / "b");
    ByteString current = CurrentDirectory("");
    // The tail is 11 bytes long: a backslash, the eight of DEEPNA~1, and \B. The alias drops the
    // space and keeps six letters before ~1.
    EXPECT_EQ(current.substr(current.size() - 11), "\\DEEPNA~1\\B");
    EXPECT_EQ(current[0], '\\');
    EXPECT_EQ(CurrentDirectory("c"), current);
    EXPECT_EQ(CurrentDirectory("C:"), current);
    // Another drive, or a character that is no drive letter, gives an empty string, which differs
    // from the lone backslash of the root.
    EXPECT_EQ(CurrentDirectory("A"), "");
    EXPECT_EQ(CurrentDirectory("d"), "");
    EXPECT_EQ(CurrentDirectory("1"), "");
    // The path it gives names this directory.
    WriteFile(dir / "Deep Name" / "b" / "HERE.ZIP", "x");
    EXPECT_EQ(FileExists("C:" + current + "\\HERE.ZIP"), -1);
}

TEST_F(FilesTest, SearchFindsNamesAndFailsAsDosDoes) {
    for (const char* name : {"ABCDE", "B.ZIP", "C.ZIP"}) {
        WriteFile(dir / name, "x");
    }
    ASSERT_EQ(DosFindFirst(Base() + "ABCDE", 0, DirSearch()), 0);
    EXPECT_EQ(FoundName(), "ABCDE");
    EXPECT_EQ(DosFindNext(DirSearch()), 18);
    EXPECT_EQ(DosFindFirst("", 0, DirSearch()), 3);
    EXPECT_EQ(DosFindFirst(Base() + "*.EXE", 0, DirSearch()), 2);
    EXPECT_EQ(DosFindFirst(Base() + "NONE\\*.*", 0, DirSearch()), 3);
    // After a failed first search there is nothing to continue, so the next step reports 18, no
    // more files.
    EXPECT_EQ(DosFindNext(DirSearch()), 18);
    // A pattern of 100 bytes is searched with its first 79.
    // Whole, its tail would make it a search below a directory that is not there.
    std::string pattern = Base() + "B*";
    // With a base of 20 bytes the pattern so far has 22, so 53 fillers and .ZIP bring it to 79.
    // The fillers don't narrow the match, as a DOS star covers the rest of the name part.
    pattern += std::string(79 - pattern.size() - 4, 'x') + ".ZIP";
    ASSERT_EQ(pattern.size(), 79u);
    pattern += "\\" + std::string(20, 'y');
    ASSERT_EQ(DosFindFirst(pattern, 0, DirSearch()), 0);
    EXPECT_EQ(FoundName(), "B.ZIP");
}

TEST_F(FilesTest, FileExistsBetweenSearchStepsLeavesTheSearchAlone) {
    for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP"}) {
        WriteFile(dir / name, "x");
    }
    std::vector<ByteString> found;
    std::int16_t status = DosFindFirst(Base() + "*.ZIP", 0, DirSearch());
    while (status == 0) {
        found.push_back(FoundName());
        EXPECT_EQ(FileExists(Base() + "*.ZIP"), -1);
        EXPECT_EQ(FileExists(Base() + "MISSING"), 0);
        // So does a search in the default record, as the reader or the stamping step might use.
        DosFindFirst(Base() + "C.ZIP", 0);
        // Continues from the DirSearch() record. Had FileExists restarted its own *.ZIP search
        // there, each step would yield B.ZIP again and the loop would not end.
        status = DosFindNext(DirSearch());
    }
    EXPECT_EQ(found, (std::vector<ByteString>{"A.ZIP", "B.ZIP", "C.ZIP"}));
}

} // namespace
} // namespace korvane
