// What the Windows host opens and stamps, in real folders: a kept handle takes the stamp only
// where an open for writing would have, a kept file is shared as each open asks and is in nobody's
// way between opens, the file read is the one stamped whatever its name comes to name, and what
// is read ahead is what an open at its turn gives.
#include "archive/ArchiveReader.h"
#include "dos/Dos.h"
#include "dos/DosViewReads.h"
#include "host/HostFiles.h"
#include "redate/FileStamp.h"
#include "run/ProgramReset.h"
#include "support_lib/TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <windows.h>

namespace korvane {
namespace {

namespace fs = std::filesystem;
using test::ContentOf;
using test::ModifiedTime;
using test::ReadFile;
using test::SetModifiedTime;
using test::ShortTempDir;
using test::WriteFile;

constexpr std::int64_t Before = 1000000000; // 2001-09-09

class WindowsOpens : public ::testing::Test {
  protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset() { ResetProgram(); }

    // A file with these bytes and attributes, stamped Before; its DOS path.
    std::string Make(const std::string& name, const std::string& bytes,
                     DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
        WriteFile(dir / name, bytes);
        SetModifiedTime(dir / name, Before);
        SetFileAttributesW((dir / name).c_str(), attributes);
        return At(name);
    }
    std::string At(const std::string& name) const { return dir.DosPath() + "\\" + name; }

    ShortTempDir dir;
};

// Whether another program may open the file with this access, sharing everything.
bool OthersMayOpen(const fs::path& path, DWORD access) {
    const HANDLE other =
        CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (other == INVALID_HANDLE_VALUE) {
        return false;
    }
    CloseHandle(other);
    return true;
}

// The walk's handle, kept for the stamp, has the outcome an open for writing had: the read-only
// attribute refuses it, whoever runs the program. So does a handle kept from a search's look.
TEST_F(WindowsOpens, AKeptHandleTakesTheStampWhereAnOpenForWritingWould) {
    struct Case {
        const char* name;
        DWORD attributes;
        bool stamped;
    };
    const Case cases[] = {{"PLAIN.ZIP", FILE_ATTRIBUTE_NORMAL, true},
                          {"RDONLY.ZIP", FILE_ATTRIBUTE_READONLY, false},
                          {"HIDDEN.ZIP", FILE_ATTRIBUTE_HIDDEN, true},
                          {"BOTH.ZIP", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN, false}};
    for (const bool fromASearch : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (fromASearch ? ", found by a search" : ""));
            Reset();
            const std::string name = Make(c.name, "PK\x03\x04 not an archive", c.attributes);
            if (fromASearch) {
                ASSERT_EQ(DosFindFirst(At("*.ZIP"), DosHidden), 0);
            }
            ArchiveOpen(name, "*.*");
            ArchiveClose();
            EXPECT_EQ(SetFileStamp(name, "12:00:00", "01-02-1992"), c.stamped);
            EXPECT_EQ(ModifiedTime(dir / c.name) != Before, c.stamped);
            Reset();
            SetFileAttributesW((dir / c.name).c_str(), FILE_ATTRIBUTE_NORMAL);
            fs::remove(dir / c.name);
        }
    }
}

// A file found by a search stays open for the walk, but denies others nothing until an open of
// it asks to: the walk's deny-write holds while it reads, and lets go when its handle closes.
TEST_F(WindowsOpens, AKeptFileIsSharedAsEachOpenOfItAsks) {
    const std::string name = Make("KEPT.ZIP", "kept");
    const fs::path path = dir / "KEPT.ZIP";
    ASSERT_EQ(DosFindFirst(At("*.ZIP"), 0), 0); // looked at by opening it, which is kept
    EXPECT_TRUE(OthersMayOpen(path, GENERIC_WRITE));
    std::int16_t handle = -1;
    ASSERT_EQ(DosOpen(name, DosShareDenyWrite * 16 + DosAccessRead, handle), 0);
    EXPECT_TRUE(OthersMayOpen(path, GENERIC_READ));
    EXPECT_FALSE(OthersMayOpen(path, GENERIC_WRITE));
    EXPECT_EQ(DosClose(handle), 0);
    EXPECT_TRUE(OthersMayOpen(path, GENERIC_WRITE));
    // One that denies everything, and then one that denies nothing, both from the kept file.
    ASSERT_EQ(DosOpen(name, 1 * 16 + DosAccessRead, handle), 0);
    EXPECT_FALSE(OthersMayOpen(path, GENERIC_READ));
    EXPECT_EQ(ContentOf(name), "#32"); // its own second open is another's too
    EXPECT_EQ(DosClose(handle), 0);
    // A sharing that another program's open refuses leaves the kept file as it was.
    const HANDLE reader =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_EQ(DosOpen(name, 1 * 16 + DosAccessRead, handle), DosSharingViolation);
    CloseHandle(reader);
    ASSERT_EQ(DosOpen(name, DosShareDenyNone * 16 + DosAccessRead, handle), 0);
    EXPECT_TRUE(OthersMayOpen(path, GENERIC_WRITE));
    std::uint8_t bytes[8] = {};
    std::uint16_t read = 0;
    EXPECT_EQ(DosRead(handle, bytes, sizeof bytes, read), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), read), "kept");
    EXPECT_EQ(DosClose(handle), 0);
}

// A search looks at each match as it comes to it, by opening it: what the record says is what
// the file is then, not what the listing saw.
TEST_F(WindowsOpens, AMatchIsReportedAsItIsWhenTheSearchComesToIt) {
    Make("A.ZIP", "a");
    Make("B.ZIP", "b");
    ASSERT_EQ(DosFindFirst(At("*.ZIP"), 0), 0);
    WriteFile(dir / "B.ZIP", "grown since the listing");
    SetFileAttributesW((dir / "B.ZIP").c_str(), FILE_ATTRIBUTE_READONLY);
    ASSERT_EQ(DosFindNext(), 0);
    EXPECT_STREQ(DosCurrentSearchRecord()->name, "B.ZIP");
    EXPECT_EQ(DosCurrentSearchRecord()->size, 23u);
    EXPECT_EQ(DosCurrentSearchRecord()->attribute, DosArchive | DosReadOnly);
}

// A file another program holds, denying all, is still found, and its open fails as DOS says.
TEST_F(WindowsOpens, AFileAnotherProgramDeniesIsFoundAndNotOpened) {
    const std::string name = Make("HELD.ZIP", "held");
    Make("FREE.ZIP", "free");
    const HANDLE other = CreateFileW((dir / "HELD.ZIP").c_str(), GENERIC_READ, 0, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    std::vector<std::string> found;
    for (std::int16_t s = DosFindFirst(At("*.ZIP"), 0); s == 0; s = DosFindNext()) {
        found.push_back(DosCurrentSearchRecord()->name);
        EXPECT_EQ(DosCurrentSearchRecord()->size, 4u);
    }
    EXPECT_EQ(found, (std::vector<std::string>{"FREE.ZIP", "HELD.ZIP"}));
    EXPECT_EQ(ContentOf(name), "#32");
    EXPECT_FALSE(SetFileStamp(name, "12:00:00", "01-02-1992"));
    CloseHandle(other);
    EXPECT_EQ(ContentOf(name), "held");
    EXPECT_EQ(ModifiedTime(dir / "HELD.ZIP"), Before);
}

// The walk's file is kept for the stamp, and nobody may rename it or put another file in its
// place meanwhile. Shared anew, it is opened again through its handle: where the system does that
// by its name (wine, once the folder above was renamed), what is found there is never taken for
// it.
TEST_F(WindowsOpens, AKeptFileKeepsItsNameAndIsNeverTakenForANewcomer) {
    fs::create_directory(dir / "SUB");
    const std::string name = Make("SUB\\SWAP.ZIP", "PK\x03\x04 the original");
    ArchiveOpen(name, "*.*");
    ArchiveClose();
    EXPECT_FALSE(
        MoveFileExW((dir / "SUB" / "SWAP.ZIP").c_str(), (dir / "SUB" / "MOVED.ZIP").c_str(), 0));
    if (!MoveFileExW((dir / "SUB").c_str(), (dir / "SUB2").c_str(), 0)) {
        return; // Windows keeps the folder of an open file too
    }
    fs::create_directory(dir / "SUB");
    Make("SUB\\SWAP.ZIP", "the newcomer");
    const std::string denyingWrites = ContentOf(name, DosShareDenyWrite * 16 + DosAccessRead);
    EXPECT_TRUE(denyingWrites == "PK\x03\x04 the original" || denyingWrites == "#2")
        << denyingWrites;
    SetFileStamp(name, "12:00:00", "01-02-1992");
    EXPECT_EQ(ModifiedTime(dir / "SUB" / "SWAP.ZIP"), Before);
    EXPECT_EQ(ReadFile(dir / "SUB" / "SWAP.ZIP"), "the newcomer");
}

// A name swapped for a link after the listing saw a file there: nothing behind the link is
// opened, and its target keeps its stamp. Wine keeps no links of Windows' own (it shows the
// Linux ones as what they point to), so this runs on Windows only, where links may be made.
TEST_F(WindowsOpens, ALinkWhereTheListingSawAFileIsNeverFollowed) {
    Make("A.ZIP", "PK\x03\x04 a");
    const std::string name = Make("B.ZIP", "PK\x03\x04 b");
    Make("TARGET.BIN", "PK\x03\x04 the target");
    ASSERT_EQ(DosFindFirst(At("*.ZIP"), 0), 0); // B.ZIP is listed as a file, not looked at yet
    fs::remove(dir / "B.ZIP");
    if (!CreateSymbolicLinkW((dir / "B.ZIP").c_str(), L"TARGET.BIN",
                             SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) ||
        (GetFileAttributesW((dir / "B.ZIP").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        GTEST_SKIP() << "no link of the system's own can be made here";
    }
    DosFindNext();
    EXPECT_EQ(ContentOf(name), "#2");
    EXPECT_FALSE(SetFileStamp(name, "12:00:00", "01-02-1992"));
    EXPECT_EQ(ModifiedTime(dir / "TARGET.BIN"), Before);
}

// Nothing is done ahead: each request gives, at its turn, what an open for reading and a read
// at offset 0 give then.
TEST_F(WindowsOpens, WhatIsReadAheadIsWhatAnOpenAtItsTurnGives) {
    Make("A.ZIP", "first bytes");
    Make("RDONLY.ZIP", "read-only", FILE_ATTRIBUTE_READONLY);
    Make("LATE.ZIP", "late");
    fs::create_directory(dir / "FOLDER.ZIP");
    HostDirectory directory;
    directory.path = dir.Path().string();
    struct Case {
        std::string name;
        std::int16_t error;
        std::string bytes;
        bool writable;
    };
    const Case cases[] = {{"A.ZIP", 0, "first bytes", true},
                          {"MISSING.ZIP", DosFileNotFound, "", false},
                          {"FOLDER.ZIP", DosAccessDenied, "", false},
                          {"RDONLY.ZIP", 0, "read-only", false},
                          {"LATE.ZIP", 0, "changed after it was asked for", true}};
    std::vector<std::vector<std::uint8_t>> buffers(std::size(cases), std::vector<std::uint8_t>(64));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        ASSERT_TRUE(HostAskAhead(directory, cases[i].name, buffers[i].data(), buffers[i].size()));
    }
    WriteFile(dir / "LATE.ZIP", "changed after it was asked for");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const HostAheadResult result = HostTakeAhead();
        EXPECT_EQ(result.error, cases[i].error);
        if (result.error != 0) {
            continue;
        }
        ASSERT_GE(result.read, 0);
        EXPECT_EQ(std::string(buffers[i].begin(), buffers[i].begin() + result.read),
                  cases[i].bytes);
        EXPECT_EQ(result.info.writable && result.info.mayWrite, cases[i].writable);
        HostCloseFile(result.file);
    }
    ASSERT_TRUE(HostAskAhead(directory, "A.ZIP", buffers[0].data(), buffers[0].size()));
    HostDropAhead(); // nothing was opened, nothing is left open
    EXPECT_TRUE(OthersMayOpen(dir / "A.ZIP", DELETE));
}

} // namespace
} // namespace korvane
