// File handles, the archive file's reads and moves, and stamps, on real files in a temporary
// directory.
#include "archive/ArchiveFile.h"
#include "dos/Dos.h"
#include "run/ProgramReset.h"
#include "support_lib/DosStamps.h"
#include "support_lib/TestSupport.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace korvane {
namespace {

using test::DosPathOf;
using test::TempDir;
using test::WriteFile;

class DosFilesTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetProgram(); }
    void TearDown() override { ResetProgram(); }

    std::string Make(const std::string& name, const std::string& bytes) {
        WriteFile(dir / name, bytes);
        return DosPathOf(dir / name);
    }

    TempDir dir;
};

std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    }
    return bytes;
}

std::string Read(std::int16_t handle, std::uint16_t count) {
    std::vector<std::uint8_t> buffer(count);
    std::uint16_t read = 0;
    EXPECT_EQ(DosRead(handle, buffer.data(), count, read), 0);
    return std::string(buffer.begin(), buffer.begin() + read);
}

// What a walk reads: the archive file reads from its entry's block, and a move is only a new
// position.
std::string ReadFrom(ArchiveFile& file, std::size_t count) {
    std::string bytes(count, '\0');
    bytes.resize(ReadUpTo(file, reinterpret_cast<std::uint8_t*>(bytes.data()), count));
    return bytes;
}

TEST_F(DosFilesTest, BufferedReadsAndMovesGiveTheFilesBytes) {
    // Large enough to cross the read buffer several times.
    std::string bytes = Pattern(200000);
    ArchiveFile file;
    ASSERT_EQ(OpenArchiveFile(Make("DATA.BIN", bytes), file), 0);
    std::size_t position = 0;
    // Header-sized reads and long moves, as a walk over entries does them.
    const std::uint32_t moves[] = {0, 5, 40000, 1, 32768, 32738, 70000, 3};
    for (std::uint32_t move : moves) {
        ASSERT_TRUE(MoveForward(file, move));
        position += move;
        EXPECT_EQ(ReadFrom(file, 30), bytes.substr(position, 30)) << position;
        position += 30;
        EXPECT_EQ(file.position, position);
    }
    EXPECT_EQ(ReadFrom(file, 65535), bytes.substr(position, 65535));
    std::uint64_t size = 0;
    ASSERT_TRUE(MoveToEnd(file, size));
    EXPECT_EQ(size, bytes.size());
    ASSERT_TRUE(MoveTo(file, size - 22));
    EXPECT_EQ(ReadFrom(file, 100), bytes.substr(bytes.size() - 22));
    ASSERT_TRUE(MoveTo(file, 1000));
    EXPECT_EQ(ReadFrom(file, 10), bytes.substr(1000, 10));
    // Past the end is no error; reads there come up empty.
    ASSERT_TRUE(MoveForward(file, 0xFFFFFFFFu));
    EXPECT_EQ(ReadFrom(file, 30), "");
    EXPECT_EQ(file.readError, 0);
    // A move stops where a file could end; a position beyond is refused.
    ASSERT_TRUE(MoveForward(file, UINT64_MAX));
    EXPECT_EQ(file.position, static_cast<std::uint64_t>(INT64_MAX));
    EXPECT_FALSE(MoveTo(file, UINT64_MAX));
    CloseArchiveFile(file);
    EXPECT_FALSE(ArchiveFileIsOpen(file));
}

// Reads of every small size, the ones a walk makes, from the buffer and across its end: each
// gives the file's bytes and leaves the position right behind them. A handle reads the same way.
TEST_F(DosFilesTest, ReadsOfEverySmallSizeGiveTheFilesBytes) {
    const std::string bytes = Pattern(70000);
    const std::string name = Make("SMALL.BIN", bytes);
    ArchiveFile file;
    ASSERT_EQ(OpenArchiveFile(name, file), 0);
    for (std::uint32_t start : {0u, 32768u - 400u, 65536u - 17u}) {
        ASSERT_TRUE(MoveTo(file, start));
        for (std::uint16_t count = 0; count <= 40; ++count) {
            const std::uint64_t position = file.position;
            EXPECT_EQ(ReadFrom(file, count), bytes.substr(position, count)) << position;
            EXPECT_EQ(file.position, position + count);
        }
    }
    ASSERT_TRUE(MoveTo(file, bytes.size() - 5));
    EXPECT_EQ(ReadFrom(file, 12), bytes.substr(bytes.size() - 5)) << "a short read at the end";
    EXPECT_EQ(ReadFrom(file, 12), "");
    CloseArchiveFile(file);
    std::int16_t handle = -1;
    ASSERT_EQ(DosOpen(name, DosAccessRead, handle), 0);
    EXPECT_GE(handle, 5);
    std::string whole = Read(handle, 40000);
    whole += Read(handle, 40000);
    EXPECT_EQ(whole, bytes);
    EXPECT_EQ(Read(handle, 12), "");
    EXPECT_EQ(DosClose(handle), 0);
    EXPECT_EQ(DosClose(handle), 6);
    std::uint8_t byte = '-';
    std::uint16_t read = 9;
    EXPECT_EQ(DosRead(handle, &byte, 1, read), DosInvalidHandle);
    EXPECT_EQ(read, 0);
    EXPECT_EQ(byte, '-');
}

TEST_F(DosFilesTest, OpenFailuresGiveDosErrors) {
    Make("PLAIN.TXT", "x");
    std::string locked = Make("LOCKED.TXT", "x");
    chmod((dir / "LOCKED.TXT").c_str(), 0444);
    std::filesystem::create_directory(dir / "SUB");
    std::string base = DosPathOf(dir.Path());
    struct Case {
        std::string name;
        std::uint8_t mode;
        std::int16_t error;
    } cases[] = {
        {base + "\\MISSING.TXT", 0, 2},     {base + "\\NODIR\\PLAIN.TXT", 0, 3},
        {base + "\\PLAIN.TXT\\X", 0, 3},    {base + "\\SUB", 0, 5},
        {locked, DosAccessWrite, 5}, // even for root
        {locked, DosAccessReadWrite, 5},    {base + "\\PLAIN.TXT", 3, 12},
        {base + "\\PLAIN.TXT", 5 * 16, 12}, {"D:\\PLAIN.TXT", 0, 3},
    };
    for (const Case& c : cases) {
        std::int16_t handle = -1;
        EXPECT_EQ(DosOpen(c.name, c.mode, handle), c.error) << c.name;
    }
    std::int16_t handle = -1;
    EXPECT_EQ(DosOpen(locked, DosAccessRead, handle), 0);
}

// The program running is a copy of sleep of this user's own, which the user may write: the
// open is refused because the program runs, not for want of permission.
TEST_F(DosFilesTest, RunningExecutableOpenedForWritingIsASharingViolation) {
    const std::filesystem::path program = dir / "RUNNING.EXE";
    std::error_code copied;
    std::filesystem::copy_file("/bin/sleep", program, copied);
    if (copied) {
        GTEST_SKIP() << "no /bin/sleep to run: " << copied.message();
    }
    int ready[2];
    ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
    const pid_t child = fork();
    if (child == 0) {
        execl(program.c_str(), "RUNNING.EXE", "60", static_cast<char*>(nullptr));
        const int error = errno;
        (void)!write(ready[1], &error, sizeof error);
        _exit(127);
    }
    close(ready[1]);
    int error = 0;
    // The pipe ends unread once the program runs: it closes on exec.
    const bool notRunning = read(ready[0], &error, sizeof error) == sizeof error;
    close(ready[0]);
    std::int16_t handle = -1;
    const std::int16_t opened =
        notRunning ? 0 : DosOpen(DosPathOf(program), DosAccessWrite, handle);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    if (notRunning) {
        GTEST_SKIP() << "programs can't run from " << dir.Path() << ": " << std::strerror(error);
    }
    EXPECT_EQ(opened, 32);
}

TEST_F(DosFilesTest, HandleTableRunsOutAtFifteenFiles) {
    std::string name = Make("A.TXT", "a");
    std::vector<std::int16_t> handles;
    std::int16_t handle = -1;
    while (DosOpen(name, 0, handle) == 0) {
        handles.push_back(handle);
        ASSERT_LT(handles.size(), 100u);
    }
    EXPECT_EQ(DosOpen(name, 0, handle), 4);
    EXPECT_EQ(handles.size(), 15u);
    EXPECT_EQ(handles.front(), 5);
    EXPECT_EQ(DosClose(handles.back()), 0);
    EXPECT_EQ(DosOpen(name, 0, handle), 0);
    EXPECT_EQ(handle, handles.back());
}

TEST_F(DosFilesTest, WriteAccessNeverChangesTheContents) {
    std::string name = Make("KEEP.ZIP", "contents");
    std::int16_t handle = -1;
    ASSERT_EQ(DosOpen(name, DosAccessWrite, handle), 0);
    std::uint8_t byte = 0;
    std::uint16_t read = 0;
    EXPECT_EQ(DosRead(handle, &byte, 1, read), 5);
    EXPECT_EQ(DosClose(handle), 0);
    EXPECT_EQ(test::ReadFile(dir / "KEEP.ZIP"), "contents");
}

// The file an open for writing leaves held can't be read through: the next open for reading
// opens it anew, and an open for writing takes what a read left.
TEST_F(DosFilesTest, AnOpenTakesTheHeldFileOnlyWhereItServesTheAccess) {
    std::string name = Make("HELD.ZIP", "contents");
    std::int16_t handle = -1;
    for (std::uint8_t access : {DosAccessWrite, DosAccessRead, DosAccessWrite, DosAccessRead}) {
        ASSERT_EQ(DosOpen(name, access, handle), 0) << int(access);
        if (access == DosAccessRead) {
            EXPECT_EQ(Read(handle, 8), "contents");
        }
        EXPECT_EQ(DosClose(handle), 0);
    }
}

using test::PackDate;
using test::PackTime;
using TimeZone = test::ScopedEnvironment;

TEST_F(DosFilesTest, StampsAreLocalTimeWithDaylightSavingTime) {
    TimeZone zone("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    std::string name = Make("STAMP.ZIP", "zip bytes");
    test::SetModifiedTime(dir / "STAMP.ZIP", 1000000000); // atime is kept apart below
    struct stat before {};
    stat((dir / "STAMP.ZIP").c_str(), &before);
    struct Case {
        std::uint16_t date, time;
        std::int64_t utc; // the moment the local stamp means
    } cases[] = {
        {PackDate(2021, 7, 1), PackTime(12, 30, 44), 1625135444},   // summer: UTC+2
        {PackDate(2021, 12, 24), PackTime(23, 59, 58), 1640386798}, // winter: UTC+1
        {PackDate(1980, 1, 1), PackTime(0, 0, 0), 315529200},
    };
    for (const Case& c : cases) {
        std::int16_t handle = -1;
        ASSERT_EQ(DosOpen(name, DosAccessWrite, handle), 0);
        ASSERT_EQ(DosSetFileStamp(handle, c.date, c.time), 0);
        std::uint16_t date = 0, time = 0;
        ASSERT_EQ(DosGetFileStamp(handle, date, time), 0);
        EXPECT_EQ(date, c.date);
        EXPECT_EQ(time, c.time);
        ASSERT_EQ(DosClose(handle), 0);
        struct stat after {};
        stat((dir / "STAMP.ZIP").c_str(), &after);
        EXPECT_EQ(after.st_mtim.tv_sec, c.utc);
        EXPECT_EQ(after.st_atim.tv_sec, before.st_atim.tv_sec);
    }
    EXPECT_EQ(test::ReadFile(dir / "STAMP.ZIP"), "zip bytes");
}

// What the directory search saw can change before the file is opened: the open goes by what the
// file is then, never by what the search saw.
TEST_F(DosFilesTest, AFileChangedAfterTheSearchIsJudgedAsItIsWhenOpened) {
    TimeZone zone("TZ", "UTC0");
    std::string fifo = Make("A.ZIP", "zip bytes");
    std::string locked = Make("B.ZIP", "zip bytes");
    std::string restamped = Make("C.ZIP", "zip bytes");
    ASSERT_EQ(DosFindFirst(DosPathOf(dir.Path()) + "\\*.ZIP", 0), 0);
    while (DosFindNext() == 0) {
    }
    ASSERT_EQ(unlink((dir / "A.ZIP").c_str()), 0);
    ASSERT_EQ(mkfifo((dir / "A.ZIP").c_str(), 0644), 0);
    ASSERT_EQ(chmod((dir / "B.ZIP").c_str(), 0444), 0);
    test::SetModifiedTime(dir / "C.ZIP", 1000000000); // 2001-09-09 01:46:40
    std::int16_t handle = -1;
    for (std::uint8_t access : {DosAccessRead, DosAccessWrite}) {
        EXPECT_EQ(DosOpen(fifo, access, handle), 2) << "a FIFO is never kept open";
    }
    EXPECT_EQ(DosOpen(locked, DosAccessWrite, handle), 5);
    ASSERT_EQ(DosOpen(restamped, DosAccessRead, handle), 0);
    std::uint16_t date = 0, time = 0;
    ASSERT_EQ(DosGetFileStamp(handle, date, time), 0);
    EXPECT_EQ(date, PackDate(2001, 9, 9));
    EXPECT_EQ(time, PackTime(1, 46, 40));
    EXPECT_EQ(DosClose(handle), 0);
}

// A name the listing saw as a file is opened as it is: a link put there since is not followed,
// for reading or for a stamp. (A link that the listing saw is followed.)
TEST_F(DosFilesTest, ALinkWhereTheListingSawAFileIsNeverFollowed) {
    std::string swapped = Make("A.ZIP", "zip bytes");
    Make("B.ZIP", "zip bytes");
    WriteFile(dir / "other.bin", "other");
    test::SetModifiedTime(dir / "other.bin", 1000000000);
    ASSERT_EQ(DosFindFirst(DosPathOf(dir.Path()) + "\\*.ZIP", 0), 0);
    while (DosFindNext() == 0) {
    }
    ASSERT_EQ(unlink((dir / "A.ZIP").c_str()), 0);
    ASSERT_EQ(symlink((dir / "other.bin").c_str(), (dir / "A.ZIP").c_str()), 0);
    for (std::uint8_t access : {DosAccessRead, DosAccessWrite, DosAccessReadWrite}) {
        std::int16_t handle = -1;
        EXPECT_EQ(DosOpen(swapped, access, handle), 2) << int(access);
    }
    EXPECT_EQ(test::ModifiedTime(dir / "other.bin"), 1000000000);
}

// A path opened again names what its directory holds now once the directory has been read anew,
// not what it named before.
TEST_F(DosFilesTest, APathOpenedAgainAfterItsDirectoryWasReadAnewNamesWhatIsThereNow) {
    std::string name = Make("A.ZIP", "zip bytes");
    std::int16_t handle = -1;
    ASSERT_EQ(DosOpen(name, DosAccessRead, handle), 0);
    ASSERT_EQ(DosClose(handle), 0);
    ASSERT_EQ(unlink((dir / "A.ZIP").c_str()), 0);
    std::filesystem::create_directory(dir / "A.ZIP");
    Make("B.ZIP", "zip bytes");
    {
        // B is not listed: the directory is read anew.
        test::WorkingDirectory here(dir.Path());
        ASSERT_EQ(DosOpen("B.ZIP", DosAccessRead, handle), 0);
        ASSERT_EQ(DosClose(handle), 0);
    }
    EXPECT_EQ(DosOpen(name, DosAccessRead, handle), 5);
}

// Around the changes of summer time a local stamp means what the host's own conversion makes
// of it: a time that occurs twice is the earlier moment, one that is skipped is an hour later.
TEST_F(DosFilesTest, StampsAtTheChangesOfSummerTimeMeanWhatTheHostMakesOfThem) {
    TimeZone zone("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    std::string name = Make("CHANGE.ZIP", "zip bytes");
    const struct {
        std::uint16_t date, time;
        std::int64_t utc;
    } cases[] = {
        {PackDate(1991, 3, 31), PackTime(1, 59, 58), 670381198}, // just before the change, winter
        {PackDate(1991, 3, 31), PackTime(2, 30, 0), 670383000},  // skipped: read as 03:30 summer
        {PackDate(1991, 3, 31), PackTime(3, 0, 0), 670381200},   // just after, summer
        {PackDate(1991, 10, 27), PackTime(2, 30, 0), 688523400}, // twice: the summer one, earlier
        {PackDate(1991, 10, 27), PackTime(3, 0, 0), 688528800},  // after the change, winter
    };
    for (const auto& c : cases) {
        std::int16_t handle = -1;
        ASSERT_EQ(DosOpen(name, DosAccessWrite, handle), 0);
        ASSERT_EQ(DosSetFileStamp(handle, c.date, c.time), 0);
        ASSERT_EQ(DosClose(handle), 0);
        struct tm local {};
        local.tm_year = (c.date >> 9) + 80;
        local.tm_mon = ((c.date >> 5) & 0x0F) - 1;
        local.tm_mday = c.date & 0x1F;
        local.tm_hour = c.time >> 11;
        local.tm_min = (c.time >> 5) & 0x3F;
        local.tm_sec = (c.time & 0x1F) * 2;
        local.tm_isdst = -1;
        EXPECT_EQ(test::ModifiedTime(dir / "CHANGE.ZIP"), c.utc) << c.date << " " << c.time;
        EXPECT_EQ(static_cast<std::int64_t>(mktime(&local)), c.utc) << "the host disagrees";
    }
}

TEST_F(DosFilesTest, StampsOutsideTheDosRangeReadAsTheNearestOne) {
    TimeZone zone("TZ", "UTC0");
    std::string name = Make("OLD.ZIP", "x");
    const struct {
        std::int64_t seconds;
        std::uint16_t date, time;
    } cases[] = {
        {0, PackDate(1980, 1, 1), PackTime(0, 0, 0)},
        {-5000000000, PackDate(1980, 1, 1), PackTime(0, 0, 0)},
        {4354819200, PackDate(2107, 12, 31), PackTime(23, 59, 58)}, // 2108-01-01
        {315532801, PackDate(1980, 1, 1), PackTime(0, 0, 0)},       // an odd second goes down
    };
    for (const auto& c : cases) {
        test::SetModifiedTime(dir / "OLD.ZIP", c.seconds);
        std::int16_t handle = -1;
        ASSERT_EQ(DosOpen(name, 0, handle), 0);
        std::uint16_t date = 0, time = 0;
        ASSERT_EQ(DosGetFileStamp(handle, date, time), 0);
        EXPECT_EQ(date, c.date) << c.seconds;
        EXPECT_EQ(time, c.time) << c.seconds;
        DosClose(handle);
    }
}

TEST_F(DosFilesTest, StampsNamingNoRealMomentAreRefused) {
    std::string name = Make("BAD.ZIP", "x");
    test::SetModifiedTime(dir / "BAD.ZIP", 1000000000);
    std::int16_t handle = -1;
    ASSERT_EQ(DosOpen(name, DosAccessWrite, handle), 0);
    const std::uint16_t dates[][2] = {
        {PackDate(2021, 2, 29), PackTime(1, 0, 0)}, {PackDate(2020, 13, 1), PackTime(1, 0, 0)},
        {PackDate(2020, 1, 0), PackTime(1, 0, 0)},  {PackDate(2020, 1, 1), PackTime(24, 0, 0)},
        {PackDate(2020, 1, 1), PackTime(1, 60, 0)}, {PackDate(2020, 1, 1), 30},
    };
    for (const auto& d : dates) {
        EXPECT_EQ(DosSetFileStamp(handle, d[0], d[1]), 13);
    }
    EXPECT_EQ(DosSetFileStamp(handle, PackDate(2020, 2, 29), PackTime(1, 0, 0)), 0);
    DosClose(handle);
}

std::uint16_t lastDeviceError = 0;
std::uint8_t RecordDeviceError(std::uint16_t deviceError) {
    lastDeviceError = deviceError;
    return 3;
}

TEST_F(DosFilesTest, InjectedDeviceErrorAsksTheHandlerAndFailsOneOperation) {
    std::string name = Make("A.ZIP", "abc");
    DosInjectDeviceError(2);
    std::int16_t handle = -1;
    EXPECT_EQ(DosOpen(name, 0, handle), 21); // no handler: it just fails
    DosSetDeviceErrorHandler(RecordDeviceError);
    EXPECT_EQ(DosGetDeviceErrorHandler(), &RecordDeviceError);
    ASSERT_EQ(DosOpen(name, 0, handle), 0);
    DosInjectDeviceError(7);
    std::uint8_t bytes[3] = {'-', '-', '-'};
    std::uint16_t read = 9;
    EXPECT_EQ(DosRead(handle, bytes, 3, read), 21);
    EXPECT_EQ(read, 0);
    EXPECT_EQ(bytes[0], '-');
    EXPECT_EQ(lastDeviceError, 7);
    EXPECT_EQ(Read(handle, 3), "abc");
    DosInjectDeviceError(1);
    EXPECT_EQ(DosClose(handle), 21);
    EXPECT_EQ(DosClose(handle), 6) << "a failed close still releases";
    ResetProgram();
    EXPECT_EQ(DosGetDeviceErrorHandler(), nullptr);
}

} // namespace
} // namespace korvane
