// The built program on real archives in real directories, as a user runs it.
#include "run/ProgramRuns.h"
#include "run/TmuxSession.h"
#include "support_lib/TestSupport.h"
#include "support_lib/linux/FaultyMount.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace korvane {
namespace {

using namespace test;
namespace fs = std::filesystem;

// A folder of everything a wildcard can meet.
struct MixedFolder {
    ShortTempDir dir;
    std::string at = dir.DosPath() + "\\";
    MixedFolder() {
        PutFixture("INFOZIP.ZIP", dir / "INFOZIP.ZIP");
        PutFixture("SEVENZIP.ZIP", dir / "SEVENZIP.ZIP");
        PutFixture("PYSTREAM.ZIP", dir / "PYSTREAM.ZIP"); // sizes in data descriptors
        PutFixture("PYZIP64.ZIP", dir / "PYZIP64.ZIP");
        PutFixture("BSDTAR.ZIP", dir / "backup-2024-final.zip");
        PutFixture("JARTOOL.ZIP", dir / "lower.zip");
        PutFixture("INFOZIP.ZIP", dir / ".hidden.zip");
        PutFixture("PYFILE.ZIP", dir / "RDONLY.ZIP");
        fs::permissions(dir / "RDONLY.ZIP", fs::perms::owner_read | fs::perms::group_read);
        fs::create_directory(dir / "FOLDER.ZIP");
        PutFixture("INFOZIP.ZIP", dir / "FOLDER.ZIP" / "INNER.ZIP");
        if (mkfifo((dir / "PIPE.ZIP").c_str(), 0644) != 0) {
            throw std::runtime_error("mkfifo failed");
        }
        WriteFile(dir / "NOTE.ZIP", "not an archive at all\n");
        SetModifiedTime(dir / "NOTE.ZIP", OldStamp);
        PutFixture("INFOZIP.ZIP", dir / "OTHER.ARC"); // not matched by the wildcard
    }
    // The lines of a wildcard run, in the order the search finds the names.
    std::vector<std::string> WildcardLines() const {
        return {StampedLine(at, "INFOZIP.ZIP"),
                "No entries in " + at + "NOTE.ZIP",
                StampedLine(at, "PYSTREAM.ZIP"),
                StampedLine(at, "PYZIP64.ZIP"),
                "Could not stamp " + at + "RDONLY.ZIP " + NewestText,
                StampedLine(at, "SEVENZIP.ZIP"),
                StampedLine(at, "BACKUP~1.ZIP"),
                StampedLine(at, "LOWER.ZIP")};
    }
};

TEST(EndToEnd, WildcardRunGivesEachMatchItsLineAndStampInOrder) {
    MixedFolder folder;
    auto before = Contents(folder.dir.Path());
    ProgramResult result = RunKorvane({"*.zip"}, folder.dir.Path(), InUtc);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, Output(folder.WildcardLines()));
    const std::int64_t newest = NewestInUtc();
    const std::map<std::string, std::int64_t> stamps = {{"INFOZIP.ZIP", newest},
                                                        {"PYSTREAM.ZIP", newest},
                                                        {"PYZIP64.ZIP", newest},
                                                        {"SEVENZIP.ZIP", newest},
                                                        {"backup-2024-final.zip", newest},
                                                        {"lower.zip", newest},
                                                        {"NOTE.ZIP", OldStamp},
                                                        {"RDONLY.ZIP", OldStamp},
                                                        {".hidden.zip", OldStamp},
                                                        {"FOLDER.ZIP/INNER.ZIP", OldStamp},
                                                        {"OTHER.ARC", OldStamp}};
    for (const auto& [name, stamp] : stamps) {
        EXPECT_EQ(ModifiedTime(folder.dir / name), stamp) << name;
    }
    EXPECT_EQ(Contents(folder.dir.Path()), before);
}

// A file without read permission has a line of its own, in a wildcard run and named alone; the
// file that was read and holds no entry keeps "No entries in". Root may read any file, so as
// root the runs are made by nobody, who owns the files.
TEST(EndToEnd, AFileThatCannotBeReadHasALineOfItsOwn) {
    const bool root = geteuid() == 0;
    if (root && access("/usr/bin/setpriv", X_OK) != 0) {
        GTEST_SKIP() << "needs setpriv to run as an unprivileged user";
    }
    ShortTempDir dir;
    PutFixture("INFOZIP.ZIP", dir / "GOOD.ZIP");
    PutFixture("INFOZIP.ZIP", dir / "LOCKED.ZIP");
    WriteFile(dir / "NOTE.ZIP", "not an archive at all\n");
    SetModifiedTime(dir / "NOTE.ZIP", OldStamp);
    ASSERT_EQ(chmod((dir / "LOCKED.ZIP").c_str(), 0), 0);
    if (root) {
        for (const char* name : {"GOOD.ZIP", "LOCKED.ZIP", "NOTE.ZIP"}) {
            ASSERT_EQ(chown((dir / name).c_str(), 65534, 65534), 0);
        }
        ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    }
    const std::string asUser = root ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    auto run = [&](const std::string& argument) {
        return RunShell("TZ=UTC " + asUser + "\"$KORVANE\" " + ShellQuoted(argument), dir.Path());
    };
    const std::string at = dir.DosPath() + "\\";
    ProgramResult wildcard = run("*.ZIP");
    EXPECT_EQ(wildcard.exitCode, 0);
    EXPECT_EQ(wildcard.err, "");
    EXPECT_EQ(wildcard.out,
              Output({StampedLine(at, "GOOD.ZIP"), "Could not read " + at + "LOCKED.ZIP",
                      "No entries in " + at + "NOTE.ZIP"}));
    EXPECT_EQ(run("locked.zip").out, Output({"Could not read " + at + "LOCKED.ZIP"}));
    EXPECT_EQ(ModifiedTime(dir / "GOOD.ZIP"), NewestInUtc());
    EXPECT_EQ(ModifiedTime(dir / "LOCKED.ZIP"), OldStamp);
    EXPECT_EQ(ModifiedTime(dir / "NOTE.ZIP"), OldStamp);
    ASSERT_EQ(chmod((dir / "LOCKED.ZIP").c_str(), 0644), 0);
    PutFixture("INFOZIP.ZIP", dir / "COPY.ZIP");
    EXPECT_EQ(ReadFile(dir / "LOCKED.ZIP"), ReadFile(dir / "COPY.ZIP"));
}

// A file whose reads fail with an I/O error, on a file system that fails them as a failing disk
// does (tests/support_lib/linux/faulty_fs.py), is a file that could not be read.
TEST(EndToEnd, AFileWhoseReadsFailHasTheLineOfAFileThatCannotBeRead) {
    ShortTempDir dir;
    ProgramResult result;
    {
        FaultyMount disk(dir.Path());
        if (!disk.Mounted()) {
            GTEST_SKIP() << "no FUSE mount here (fuse, python3-fusepy)";
        }
        PutFixture("INFOZIP.ZIP", dir / "SOURCE" / "BAD.ZIP");
        WriteFile(dir / "SOURCE" / "NOTE.ZIP", "not an archive at all\n");
        result = RunKorvane({"*.ZIP"}, dir / "DISK", InUtc);
    }
    const std::string at = dir.DosPath() + "\\DISK\\";
    EXPECT_EQ(result.out,
              Output({"Could not read " + at + "BAD.ZIP", "No entries in " + at + "NOTE.ZIP"}));
}

TEST(EndToEnd, OneFileByRelativeAbsoluteOrTypedLongName) {
    ShortTempDir dir;
    fs::create_directory(dir / "SUB");
    PutFixture("INFOZIP.ZIP", dir / "SUB" / "A.ZIP");
    PutFixture("SEVENZIP.ZIP", dir / "backup-2024-final.zip");
    PutFixture("ARCTOOL.ARC", dir / "SUB" / "OLD.ARC");
    const std::string at = dir.DosPath() + "\\";
    struct Case {
        std::vector<std::string> arguments;
        fs::path file;
        std::string line;
    };
    const Case cases[] = {
        {{"sub\\a"}, "SUB/A.ZIP", StampedLine("SUB\\", "A.ZIP")},
        {{at + "SUB\\A.ZIP"}, "SUB/A.ZIP", StampedLine(at + "SUB\\", "A.ZIP")},
        {{"Backup-2024-FINAL.zip"},
         "backup-2024-final.zip",
         StampedLine(at, "BACKUP-2024-FINAL.ZIP")},
        {{"sub\\old.arc", "/r"}, "SUB/OLD.ARC", StampedLine("SUB\\", "OLD.ARC")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        SetModifiedTime(dir / c.file, OldStamp);
        auto before = Contents(dir.Path());
        ProgramResult result = RunKorvane(c.arguments, dir.Path(), InUtc);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, Output({c.line}));
        EXPECT_EQ(ModifiedTime(dir / c.file), NewestInUtc());
        EXPECT_EQ(Contents(dir.Path()), before);
    }
}

// A working directory that was removed under the program: relative names find nothing, and
// nothing at the root is taken in their place; absolute names still work.
TEST(EndToEnd, RemovedWorkingDirectoryNeverFallsBackToTheRoot) {
    ShortTempDir dir;
    PutFixture("INFOZIP.ZIP", dir / "A.ZIP");
    fs::path gone = dir / "GONE";
    struct Case {
        std::string argument;
        std::vector<std::string> lines;
    };
    const std::string absolute = dir.DosPath() + "\\A.ZIP";
    const Case cases[] = {
        {"X.ZIP", {"Could not find C:X.ZIP"}},
        {"SUB\\X.ZIP", {"Could not find SUB\\X.ZIP"}},
        {"*.ZIP", {}},
        {"X.EXE", {"C:X.EXE is probably NOT a Self-Exracting ZIP file."}},
        {absolute, {StampedLine(dir.DosPath() + "\\", "A.ZIP")}},
    };
    TempDir scratch;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        fs::create_directory(gone);
        std::string script = "cd " + ShellQuoted(gone.string()) + " && rmdir " +
                             ShellQuoted(gone.string()) + " && TZ=UTC \"$KORVANE\" " +
                             ShellQuoted(c.argument) + " 2>&1; echo $?";
        ProgramResult shell = RunShell(script, dir.Path());
        EXPECT_EQ(shell.out, Output(c.lines) + "0\n");
    }
    EXPECT_EQ(ModifiedTime(dir / "A.ZIP"), NewestInUtc());
}

// A working directory deeper than DOS's 64 bytes can't be named, but names in it still work,
// relative to it (the name column then starts at the drive): nothing is cut to name another
// directory.
TEST(EndToEnd, DeepWorkingDirectoryKeepsNamesRelative) {
    ShortTempDir dir;
    fs::path deep = dir.Path();
    for (const char* part :
         {"AAAAAAAA", "BBBBBBBB", "CCCCCCCC", "DDDDDDDD", "EEEEEEEE", "FFFFFFFF", "GGGGGGGG"}) {
        deep /= part;
    }
    fs::create_directories(deep);
    ASSERT_GT(test::DosPathOf(deep).size(), 3u + 64u);
    PutFixture("INFOZIP.ZIP", deep / "A.ZIP");
    PutFixture("SEVENZIP.ZIP", deep / "B.ZIP");
    ProgramResult one = RunKorvane({"a.zip"}, deep, InUtc);
    EXPECT_EQ(one.out, Output({StampedLine("", "C:A.ZIP")}));
    ProgramResult all = RunKorvane({"*.zip"}, deep, InUtc);
    EXPECT_EQ(all.out, Output({StampedLine("", "C:A.ZIP"), StampedLine("", "C:B.ZIP")}));
    EXPECT_EQ(ModifiedTime(deep / "B.ZIP"), NewestInUtc());
}

// In a zone that counts leap seconds, a host moment holds those since 1972 (27 by 2023): the
// stamp is the entry's own local time there, as the C library's date shows the file's moment.
TEST(EndToEnd, AZoneThatCountsLeapSecondsGetsTheEntrysOwnTime) {
    if (!fs::exists("/usr/share/zoneinfo/right/UTC")) {
        GTEST_SKIP() << "the time-zone database has no zones that count leap seconds";
    }
    ShortTempDir dir;
    PutFixture("INFOZIP.ZIP", dir / "A.ZIP");
    constexpr std::int64_t LeapSeconds = 27;
    constexpr std::int64_t Hour = 3600;
    struct Case {
        const char* zone;
        std::int64_t offset; // from universal time on 2 November 2023
    };
    for (const Case& c : {Case{"right/UTC", 0}, Case{"right/Europe/Berlin", Hour}}) {
        SCOPED_TRACE(c.zone);
        const std::string zone = std::string("TZ=") + c.zone;
        SetModifiedTime(dir / "A.ZIP", OldStamp);
        ProgramResult result = RunKorvane({"A.ZIP"}, dir.Path(), {zone});
        EXPECT_EQ(result.out, Output({StampedLine(dir.DosPath() + "\\", "A.ZIP")}));
        EXPECT_EQ(ModifiedTime(dir / "A.ZIP"), NewestInUtc() + LeapSeconds - c.offset);
        ProgramResult shown =
            RunShell("date -d \"@$(stat -c %Y A.ZIP)\" '+%F %T'", dir.Path(), {zone});
        EXPECT_EQ(shown.out, "2023-11-02 18:45:12\n");
    }
}

TEST(EndToEnd, ArgumentsOfAnyLengthEndCleanly) {
    ShortTempDir dir;
    std::vector<std::string> many(20000, "/R");
    std::vector<std::string> huge = {std::string(100000, 'A') + ".ZIP"};
    for (const auto& arguments : {many, huge}) {
        ProgramResult result = RunKorvane(arguments, dir.Path());
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out.substr(0, Banner.size() + 2), "\n" + Banner + "\n");
    }
}

TEST(EndToEnd, WildcardRunOnTheTerminal) {
    KORVANE_SKIP_WITHOUT_TMUX();
    MixedFolder folder;
    TmuxSession tmux;
    ASSERT_EQ(tmux.RunKorvane({"*.ZIP"}, folder.dir.Path()), 0);
    EXPECT_EQ(tmux.LastErrorOutput(), "");
    std::vector<std::string> expected = {"", Banner};
    for (const std::string& line : folder.WildcardLines()) {
        expected.push_back(line);
    }
    expected.resize(25, "");
    EXPECT_EQ(tmux.PlainLines(), expected);
    std::vector<TerminalLine> screen = tmux.Screen();
    ASSERT_GE(screen.size(), 2u);
    EXPECT_TRUE(AllReverse(screen[1]));
    EXPECT_EQ(screen[1].size(), 80u);
    EXPECT_TRUE(tmux.CursorVisible());
}

} // namespace
} // namespace korvane
