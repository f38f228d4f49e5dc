// The DOS view over what only this host has: directories that can be searched but not listed,
// as a user without the right to read them, and aliases that keep to the birth times the file
// system records.
#include "dos/Dos.h"
#include "dos/DosViewReads.h"
#include "host/linux/HostRing.h"
#include "run/ProgramReset.h"
#include "support_lib/TestSupport.h"

#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace korvane {
namespace {

using test::ContentOf;
using test::DosPathOf;
using test::TempDir;
using test::WriteFile;

constexpr uid_t Nobody = 65534;

// Runs check in a child that has given up root for an unprivileged user; the number of checks
// that failed, or -1 when the child could not become that user.
template <typename Check> int AsUnprivilegedUser(Check check) {
    pid_t child = fork();
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(Nobody) != 0 || setuid(Nobody) != 0) {
            _exit(255);
        }
        ResetProgram();
        _exit(check());
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status) == 255 ? -1 : WEXITSTATUS(status);
}

// Files of a directory named as a search lists them, with what each holds.
std::map<std::string, std::string> Listed(const std::string& base) {
    std::map<std::string, std::string> names;
    for (std::int16_t s = DosFindFirst(base + "*.*", 0); s == 0; s = DosFindNext()) {
        const std::string name = DosCurrentSearchRecord()->name;
        names[name] = ContentOf(base + name);
    }
    return names;
}

TEST(HostView, ADirectoryThatCanBeSearchedButNotListedFindsNamesAsTheyExist) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to hand the directory to another user";
    }
    TempDir dir;
    const std::filesystem::path noRead = dir / "noread";
    std::filesystem::create_directory(noRead);
    for (const char* name : {"A.ZIP", "lower.zip", "Long Mixed Name.zip"}) {
        WriteFile(noRead / name, name);
    }
    chmod(dir.Path().c_str(), 0755);
    chmod(noRead.c_str(), 0311);
    const std::string base = DosPathOf(noRead) + "\\";
    const int failures = AsUnprivilegedUser([&] {
        if (opendir(noRead.c_str()) != nullptr) {
            return 100; // the directory can be read after all: nothing is shown here
        }
        int failed = 0;
        failed += ContentOf(base + "A.ZIP") != "A.ZIP";
        failed += ContentOf(base + "a.zip") != "A.ZIP";
        failed += ContentOf(base + "LOWER.ZIP") != "lower.zip";
        failed += ContentOf(base + "Long Mixed Name.zip") != "Long Mixed Name.zip";
        failed += ContentOf(base + "LONG MIXED NAME.ZIP") != "#2"; // no spelling of it exists
        failed += ContentOf(base + "MISSING.ZIP") != "#2";
        failed += DosFindFirst(base + "*.ZIP", 0) != 2; // a wildcard finds nothing
        failed += ContentOf(base + "A.ZIP") != "A.ZIP";
        failed += DosFindFirst(base + "LOWER.ZIP", 0) != 0;
        return failed;
    });
    if (failures == 100 || failures < 0) {
        GTEST_SKIP() << "could not act as an unprivileged user kept out of the directory";
    }
    EXPECT_EQ(failures, 0);
}

// Only a file's owner may read it without touching its access time: the opens ahead that ask
// for that are refused for another owner's files, which are read all the same, through the ring
// and plainly.
TEST(HostView, AnotherOwnersFilesReadAheadAreReadAllTheSame) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to make files of another owner";
    }
    TempDir dir;
    std::map<std::string, std::string> expected;
    for (int i = 0; i < 40; ++i) {
        const std::string name = "F" + std::to_string(i) + ".ZIP";
        WriteFile(dir / name, name);
        expected[name] = name;
    }
    chmod(dir.Path().c_str(), 0755);
    const std::string base = DosPathOf(dir.Path()) + "\\";
    for (const bool ring : {true, false}) {
        const int failures = AsUnprivilegedUser([&] {
            HostAllowRing(ring);
            return Listed(base) == expected ? 0 : 1;
        });
        if (failures < 0) {
            GTEST_SKIP() << "could not act as an unprivileged user";
        }
        EXPECT_EQ(failures, 0) << (ring ? "through the ring" : "plainly");
    }
}

// A run that lists many folders keeps descriptors free for the files it opens.
TEST(HostView, ListingManyFoldersLeavesDescriptorsForFiles) {
    TempDir dir;
    constexpr int Folders = 150;
    for (int i = 0; i < Folders; ++i) {
        std::filesystem::create_directory(dir / ("F" + std::to_string(i)));
    }
    for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP"}) {
        WriteFile(dir / name, name);
    }
    const std::string base = DosPathOf(dir.Path()) + "\\";
    pid_t child = fork();
    if (child == 0) {
        struct rlimit few = {100, 100};
        if (setrlimit(RLIMIT_NOFILE, &few) != 0) {
            _exit(100);
        }
        ResetProgram();
        for (int i = 0; i < Folders; ++i) {
            DosFindFirst(base + "F" + std::to_string(i) + "\\*.*", 0);
        }
        int opened = 0;
        for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP"}) {
            std::int16_t handle = -1;
            opened += DosOpen(base + name, 0, handle) == 0; // all three open at once
        }
        _exit(opened == 3 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Whether this file system records when a file was born.
bool KeepsBirthTimes(const std::filesystem::path& path) {
    struct statx status {};
    return statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &status) == 0 &&
           (status.stx_mask & STATX_BTIME) != 0;
}

TEST(HostView, AnAliasSeenOnceStaysWhenALaterFileSharesItsStem) {
    TempDir dir;
    WriteFile(dir / "backup-2019.zip", "original");
    WriteFile(dir / "report for 2019.txt", "report");
    if (!KeepsBirthTimes(dir / "backup-2019.zip")) {
        GTEST_SKIP() << "this file system keeps no birth times";
    }
    const std::string base = DosPathOf(dir.Path()) + "\\";
    ResetProgram();
    const std::map<std::string, std::string> before = Listed(base);
    ASSERT_EQ(before.at("BACKUP~1.ZIP"), "original");
    // Born a clock tick later at least: then the copy, first by name, comes second.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    WriteFile(dir / "backup-2019 (copy).zip", "copy");
    WriteFile(dir / "Report For 2019 (old).txt", "old report");
    ResetProgram();
    std::map<std::string, std::string> after = Listed(base);
    EXPECT_EQ(after.at("BACKUP~2.ZIP"), "copy");
    EXPECT_EQ(after.at("REPORT~2.TXT"), "old report");
    after.erase("BACKUP~2.ZIP");
    after.erase("REPORT~2.TXT");
    EXPECT_EQ(after, before);
    ResetProgram();
    EXPECT_EQ(ContentOf(base + "BACKUP~1.ZIP"), "original"); // also when found by name
}

} // namespace
} // namespace korvane
