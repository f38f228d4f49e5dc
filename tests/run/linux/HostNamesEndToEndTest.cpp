// The built program given files the host's own ways: host paths, several files from the shell,
// find and xargs. Each form must stamp what it names and show exactly what the DOS form of the
// same command shows; aliases stay put; a directory that can't be listed still finds a name
// typed as it exists; a file without an extension is walked as itself.
#include "archive/ArchiveBytes.h"
#include "run/ProgramRuns.h"
#include "run/TmuxSession.h"
#include "support_lib/TestSupport.h"

#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace korvane {
namespace {

using namespace test;
namespace fs = std::filesystem;

// The user's folder as the issue found it: zips/a.zip, zips/c.zip, zips/sub/b.zip, and elsewhere
// old/b.zip, Backups/old-2019-final.zip, an ARC archive, a self-extractor and a long path.
struct Folders {
    ShortTempDir dir;
    fs::path zips = dir / "zips";
    fs::path deep = dir.Path();
    std::vector<fs::path> archives;
    Folders() {
        fs::create_directories(zips / "sub");
        fs::create_directories(dir / "old");
        fs::create_directories(dir / "Backups");
        for (const char* part : {"AAAAAAAA", "BBBBBBBB", "CCCCCCCC", "DDDDDDDD", "EEEEEEEE"}) {
            deep /= part;
        }
        fs::create_directories(deep);
        Put("INFOZIP.ZIP", zips / "a.zip");
        Put("SEVENZIP.ZIP", zips / "c.zip");
        Put("BSDTAR.ZIP", zips / "sub" / "b.zip");
        Put("PYFILE.ZIP", zips / "my file.zip");
        Put("JARTOOL.ZIP", zips / "file.zip");
        Put("ARCTOOL.ARC", zips / "old.arc");
        Put("INFOZIP.ZIP", dir / "old" / "b.zip");
        Put("PYZIP64.ZIP", dir / "Backups" / "old-2019-final.zip");
        Put("INFOZIP.ZIP", deep / "LONGNAME.ZIP");
        WriteFile(zips / "sfx.exe", "MZ" + std::string(100, '\0') + "PKWARE");
        WriteFile(zips / "my", "not an archive");
    }
    void Put(const std::string& fixture, const fs::path& path) {
        PutFixture(fixture, path);
        archives.push_back(path);
    }
    void ResetStamps() const {
        for (const fs::path& archive : archives) {
            SetModifiedTime(archive, OldStamp);
        }
    }
    std::vector<std::int64_t> Stamps() const {
        std::vector<std::int64_t> stamps;
        for (const fs::path& archive : archives) {
            stamps.push_back(ModifiedTime(archive));
        }
        return stamps;
    }
};

// What runs of the DOS forms, one after the other, show and set.
struct Seen {
    std::string out;
    int exitCode = 0;
    std::vector<std::int64_t> stamps;
};

Seen RunDosForms(const Folders& folders, const std::vector<std::vector<std::string>>& forms) {
    folders.ResetStamps();
    std::vector<std::string> lines;
    Seen seen;
    for (const std::vector<std::string>& form : forms) {
        ProgramResult run = RunKorvane(form, folders.zips, InUtc);
        EXPECT_EQ(run.err, "");
        const std::vector<std::string> more = LinesOf(run.out);
        lines.insert(lines.end(), more.begin(), more.end());
        seen.exitCode = seen.exitCode != 0 ? seen.exitCode : run.exitCode;
    }
    seen.out = Output(lines);
    seen.stamps = folders.Stamps();
    return seen;
}

Seen Observed(const Folders& folders, const ProgramResult& run) {
    EXPECT_EQ(run.err, "");
    return {run.out, run.exitCode, folders.Stamps()};
}

TEST(HostNamesEndToEnd, EveryHostFormShowsAndStampsWhatItsDosFormDoes) {
    Folders folders;
    const std::string root = folders.dir.DosPath() + "\\";
    struct Case {
        std::vector<std::string> host;
        std::vector<std::vector<std::string>> dos;
        std::vector<std::string> stamped; // host paths below the folder that must be stamped
    };
    const Case cases[] = {
        {{"./a.zip"}, {{"a.zip"}}, {"zips/a.zip"}},
        {{"sub/b.zip"}, {{"sub\\b.zip"}}, {"zips/sub/b.zip"}},
        // "/TMP" holds "/T", and the path was cut at its first "/".
        {{(folders.dir / "old" / "b.zip").string()}, {{root + "OLD\\B.ZIP"}}, {"old/b.zip"}},
        // The shell's expansion of an unquoted *.zip.
        {{"a.zip", "c.zip"}, {{"a.zip"}, {"c.zip"}}, {"zips/a.zip", "zips/c.zip"}},
        {{(folders.dir / "Backups" / "old-2019-final.zip").string()},
         {{root + "BACKUPS\\OLD-20~1.ZIP"}},
         {"Backups/old-2019-final.zip"}},
        {{"./old.arc", "/r"}, {{"old.arc", "/r"}}, {"zips/old.arc"}},
        {{"/R", "./old.arc", "sub/b.zip"},
         {{"old.arc", "/R"}, {"sub\\b.zip", "/R"}},
         {"zips/old.arc", "zips/sub/b.zip"}},
        // Each file's own name implies its job; a self-extractor found makes the exit code 1.
        {{"a.zip", "sfx.exe"}, {{"a.zip"}, {"sfx.exe"}}, {"zips/a.zip"}},
        // Each names a file: the shell's list, though their joined text names a file too.
        {{"my", "file.zip"}, {{"file.zip"}}, {"zips/file.zip"}},
        // A DOS path longer than 64 characters names nothing, as the DOS form does.
        {{(folders.deep / "LONGNAME.ZIP").string()},
         {{folders.dir.DosPath() +
           "\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\LONGNAME.ZIP"}},
         {}},
        // Options and names that exist nowhere keep their meaning.
        {{"/T"}, {{"/T"}}, {}},
        {{"./missing.zip"}, {{"./missing.zip"}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host[0]);
        const Seen dos = RunDosForms(folders, c.dos);
        folders.ResetStamps();
        const auto before = Contents(folders.dir.Path());
        const Seen host = Observed(folders, RunKorvane(c.host, folders.zips, InUtc));
        EXPECT_EQ(host.out, dos.out);
        EXPECT_EQ(host.exitCode, dos.exitCode);
        EXPECT_EQ(host.stamps, dos.stamps);
        for (const std::string& stamped : c.stamped) {
            EXPECT_EQ(ModifiedTime(folders.dir / stamped), NewestInUtc()) << stamped;
        }
        EXPECT_EQ(Contents(folders.dir.Path()), before);
    }
    EXPECT_EQ(RunKorvane({"a.zip", "sfx.exe"}, folders.zips, InUtc).exitCode, 1);
}

TEST(HostNamesEndToEnd, FindAndXargsHandOverFilesTheDosViewFinds) {
    Folders folders;
    // find lists in the directory's own order: the DOS forms follow that order.
    const ProgramResult listed = RunShell("find . -name '*.zip'", folders.zips);
    const std::map<std::string, std::string> dosForms = {{"./a.zip", "a.zip"},
                                                         {"./c.zip", "c.zip"},
                                                         {"./file.zip", "file.zip"},
                                                         {"./my file.zip", "MYFILE~1.ZIP"},
                                                         {"./sub/b.zip", "sub\\b.zip"}};
    std::vector<std::vector<std::string>> forms;
    std::istringstream paths(listed.out);
    for (std::string path; std::getline(paths, path);) {
        forms.push_back({dosForms.at(path)});
    }
    ASSERT_EQ(forms.size(), 5u);
    const Seen dos = RunDosForms(folders, forms);
    folders.ResetStamps();
    const Seen found = Observed(
        folders, RunShell("TZ=UTC find . -name '*.zip' -exec \"$KORVANE\" {} +", folders.zips));
    EXPECT_EQ(found.out, dos.out);
    EXPECT_EQ(found.stamps, dos.stamps);

    const Seen pairDos = RunDosForms(folders, {{"c.zip"}, {"sub\\b.zip"}});
    folders.ResetStamps();
    const Seen piped =
        Observed(folders, RunShell("printf '%s\\n' ./c.zip ./sub/b.zip | TZ=UTC xargs \"$KORVANE\"",
                                   folders.zips));
    EXPECT_EQ(piped.out, pairDos.out);
    EXPECT_EQ(piped.stamps, pairDos.stamps);
}

// Whether this file system records when a file was born.
bool KeepsBirthTimes(const fs::path& path) {
    struct statx status {};
    return statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &status) == 0 &&
           (status.stx_mask & STATX_BTIME) != 0;
}

TEST(HostNamesEndToEnd, AnAliasSeenOnceNamesTheSameFileAfterACopyIsAdded) {
    ShortTempDir dir;
    PutFixture("INFOZIP.ZIP", dir / "backup-2019.zip");
    if (!KeepsBirthTimes(dir / "backup-2019.zip")) {
        GTEST_SKIP() << "this file system keeps no birth times";
    }
    const std::string at = dir.DosPath() + "\\";
    EXPECT_EQ(RunKorvane({"*.zip"}, dir.Path(), InUtc).out,
              Output({StampedLine(at, "BACKUP~1.ZIP")}));
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // born a clock tick later
    PutFixture("SEVENZIP.ZIP", dir / "backup-2019 (copy).zip");
    SetModifiedTime(dir / "backup-2019.zip", OldStamp);
    EXPECT_EQ(RunKorvane({"BACKUP~1.ZIP"}, dir.Path(), InUtc).out,
              Output({StampedLine(at, "BACKUP~1.ZIP")}));
    EXPECT_EQ(ModifiedTime(dir / "backup-2019.zip"), NewestInUtc());
    EXPECT_EQ(ModifiedTime(dir / "backup-2019 (copy).zip"), OldStamp);
    EXPECT_EQ(RunKorvane({"*.zip"}, dir.Path(), InUtc).out,
              Output({StampedLine(at, "BACKUP~2.ZIP"), StampedLine(at, "BACKUP~1.ZIP")}));
}

TEST(HostNamesEndToEnd, ADirectoryThatCanBeSearchedButNotListedFindsAFileTypedAsItExists) {
    if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0) {
        GTEST_SKIP() << "needs root and setpriv to run as an unprivileged user";
    }
    ShortTempDir dir;
    const fs::path noRead = dir / "NOREAD";
    fs::create_directory(noRead);
    PutFixture("INFOZIP.ZIP", noRead / "a.zip");
    PutFixture("INFOZIP.ZIP", noRead / "B.ZIP");
    for (const char* name : {"a.zip", "B.ZIP"}) {
        ASSERT_EQ(chown((noRead / name).c_str(), 65534, 65534), 0); // its owner may stamp it
    }
    chmod(dir.Path().c_str(), 0755);
    chmod(noRead.c_str(), 0311);
    const std::string at = dir.DosPath() + "\\NOREAD\\";
    auto asNobody = [&](const std::string& argument) {
        return RunShell("TZ=UTC setpriv --reuid=65534 --regid=65534 --clear-groups \"$KORVANE\" " +
                            ShellQuoted(argument) + "; echo $?",
                        dir.Path())
            .out;
    };
    if (asNobody("C:\\").find(Banner) == std::string::npos) {
        GTEST_SKIP() << "the program can't be run as an unprivileged user here";
    }
    EXPECT_EQ(asNobody(at + "A.ZIP"), Output({StampedLine(at, "A.ZIP")}) + "0\n");
    EXPECT_EQ(asNobody(at + "b.zip"), Output({StampedLine(at, "B.ZIP")}) + "0\n");
    EXPECT_EQ(asNobody("NOREAD/a.zip"), Output({StampedLine("NOREAD\\", "A.ZIP")}) + "0\n");
    EXPECT_EQ(asNobody(at + "*.ZIP"), Output({}) + "0\n"); // a wildcard still finds nothing
    EXPECT_EQ(asNobody(at + "C.ZIP"), Output({"Could not find " + at + "C.ZIP"}) + "0\n");
    EXPECT_EQ(ModifiedTime(noRead / "a.zip"), NewestInUtc());
    EXPECT_EQ(ModifiedTime(noRead / "B.ZIP"), NewestInUtc());
}

TEST(HostNamesEndToEnd, AMatchWithoutAnExtensionIsWalkedAsItself) {
    ShortTempDir dir;
    PutFixture("ARCTOOL.ARC", dir / "NOEXT"); // newest entry: 2 November 2023, 18:45:12
    WriteFile(dir / "NOEXT.ARC",
              ArcEntry("OLD.TXT", 2, PackDate(1999, 1, 2), PackTime(3, 4, 6), "old") + "\x1A");
    SetModifiedTime(dir / "NOEXT.ARC", OldStamp);
    const std::string at = dir.DosPath() + "\\";
    ProgramResult run = RunKorvane({"*.*", "/R"}, dir.Path(), InUtc);
    EXPECT_EQ(run.out, Output({StampedLine(at, "NOEXT"),
                               "Stamped " + at + "NOEXT.ARC     01-02-99 03:04:06"}));
    EXPECT_EQ(ModifiedTime(dir / "NOEXT"), NewestInUtc());
    // A name typed without "." still means a ZIP archive of that name, as before.
    EXPECT_EQ(RunKorvane({"noext"}, dir.Path(), InUtc).out,
              Output({"Could not find " + at + "NOEXT.ZIP"}));
}

} // namespace
} // namespace korvane
