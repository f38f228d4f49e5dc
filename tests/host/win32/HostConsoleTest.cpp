// Standard output on this host as the run takes it at start-up: a file or pipe gets the bytes as
// they are, "\n" line ends and all; a process without standard output writes nowhere; and no
// file opened later is ever written instead, even one that gets the very handle value.
#include "host/HostConsole.h"

#include "support_lib/TestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <windows.h>

namespace korvane {
namespace {

namespace fs = std::filesystem;

HANDLE OpenForWriting(const fs::path& path) {
    return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool Write(const std::string& bytes) {
    return HostConsoleWrite(bytes.data(), bytes.size());
}

// Standard output is handle for the start-up, and is put back afterwards.
HostOutputKind StartWith(HANDLE handle) {
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    SetStdHandle(STD_OUTPUT_HANDLE, handle);
    const HostOutputKind kind = HostConsoleStart();
    SetStdHandle(STD_OUTPUT_HANDLE, output);
    return kind;
}

TEST(HostConsoleOnWindows, AFileGetsPlainUtf8LinesAsTheyAre) {
    test::TempDir dir;
    const HANDLE file = OpenForWriting(dir / "out.txt");
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const HostOutputKind kind = StartWith(file);
    EXPECT_FALSE(kind.terminal);
    EXPECT_FALSE(kind.sequences);
    EXPECT_TRUE(kind.utf8);
    EXPECT_TRUE(Write("first \xE2\x96\xA0\n"));
    EXPECT_TRUE(Write(std::string(100000, 'x') + "\n"));
    CloseHandle(file); // the run's own copy stays open and still writes
    EXPECT_TRUE(Write("last\n"));
    StartWith(nullptr);
    EXPECT_EQ(test::ReadFile(dir / "out.txt"),
              "first \xE2\x96\xA0\n" + std::string(100000, 'x') + "\nlast\n");
}

TEST(HostConsoleOnWindows, WithoutStandardOutputNothingIsWritten) {
    test::TempDir dir;
    for (HANDLE missing : {HANDLE{nullptr}, INVALID_HANDLE_VALUE}) {
        StartWith(missing);
        const HANDLE later = OpenForWriting(dir / "later.txt");
        EXPECT_FALSE(Write("lost\n"));
        CloseHandle(later);
        EXPECT_EQ(test::ReadFile(dir / "later.txt"), "");
    }
}

// A handle value the process was given but that names nothing open: a file opened later may get
// that value, and must not get the run's lines.
TEST(HostConsoleOnWindows, AHandleThatWasNotOpenIsNeverWrittenLater) {
    test::TempDir dir;
    StartWith(nullptr); // what a first start-up keeps open is open before the value is freed
    const HANDLE file = OpenForWriting(dir / "closed.txt");
    CloseHandle(file);
    StartWith(file);
    std::vector<HANDLE> opened;
    for (int i = 0; i < 16 && (opened.empty() || opened.back() != file); ++i) {
        opened.push_back(OpenForWriting(dir / ("later" + std::to_string(i) + ".txt")));
    }
    EXPECT_FALSE(Write("lost\n"));
    for (std::size_t i = 0; i < opened.size(); ++i) {
        CloseHandle(opened[i]);
        EXPECT_EQ(test::ReadFile(dir / ("later" + std::to_string(i) + ".txt")), "");
    }
    if (opened.back() != file) {
        GTEST_SKIP() << "the system gave the closed value to none of the next files";
    }
}

} // namespace
} // namespace korvane
