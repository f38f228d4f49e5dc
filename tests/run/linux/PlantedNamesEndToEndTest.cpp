// The built program run over a folder that others may write in (an upload folder, /tmp), where
// someone has put an entry whose name reads as a DOS wildcard path to another folder. However
// the shell hands the folder's entries over, the run works on what they name: the user's
// archives are stamped, the other folder is never touched, and the planted entry is a file of
// the folder by its alias, or not found when it is no file of the DOS view.
#include "run/ProgramRuns.h"
#include "support_lib/TestSupport.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace korvane {
namespace {

using namespace test;
namespace fs = std::filesystem;

enum class Planted { Fifo, Socket, DeviceLink, RegularFile };

const char* NameOf(Planted kind) {
    switch (kind) {
    case Planted::Fifo:
        return "a FIFO";
    case Planted::Socket:
        return "a socket";
    case Planted::DeviceLink:
        return "a link to a device";
    case Planted::RegularFile:
        return "a regular file";
    }
    return "";
}

// up/A.ZIP and up/b.zip are the user's; other/X.ZIP and other/Y.ZIP lie elsewhere.
struct Folders {
    ShortTempDir dir;
    fs::path up = dir / "up";
    fs::path other = dir / "other";
    int socket = -1;
    Folders() {
        fs::create_directories(up);
        fs::create_directories(other);
        PutFixture("INFOZIP.ZIP", up / "A.ZIP");
        PutFixture("SEVENZIP.ZIP", up / "b.zip");
        PutFixture("BSDTAR.ZIP", other / "X.ZIP");
        PutFixture("JARTOOL.ZIP", other / "Y.ZIP");
    }
    ~Folders() {
        if (socket >= 0) {
            close(socket);
        }
    }
    Folders(const Folders&) = delete;
    Folders& operator=(const Folders&) = delete;

    void Plant(Planted kind, const std::string& name) {
        const fs::path path = up / name;
        switch (kind) {
        case Planted::Fifo:
            ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
            break;
        case Planted::Socket: {
            socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            ASSERT_LT(path.string().size(), sizeof address.sun_path);
            path.string().copy(address.sun_path, path.string().size());
            ASSERT_EQ(bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            break;
        }
        case Planted::DeviceLink:
            fs::create_symlink("/dev/null", path);
            break;
        case Planted::RegularFile:
            WriteFile(path, "not an archive");
            break;
        }
    }
    void ResetStamps() const {
        for (const fs::path& archive :
             {up / "A.ZIP", up / "b.zip", other / "X.ZIP", other / "Y.ZIP"}) {
            SetModifiedTime(archive, OldStamp);
        }
    }
};

std::vector<std::string> SortedLines(const std::string& out) {
    std::vector<std::string> lines = LinesOf(out);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// How the shell hands a folder's entries over: a glob with or without "./", find, xargs.
const char* const HandedOver[] = {
    "\"$KORVANE\" ./*",
    "\"$KORVANE\" *",
    "find . -iname '*.zip' -exec \"$KORVANE\" {} +",
    "find . -iname '*.zip' -print0 | xargs -0 \"$KORVANE\"",
};

// A name relative to the current directory of drive C: (the working folder): its alias is the
// same in every run.
TEST(PlantedNamesEndToEnd, ANameThatReadsAsAWildcardPathNeverSendsTheRunElsewhere) {
    for (Planted kind :
         {Planted::Fifo, Planted::Socket, Planted::DeviceLink, Planted::RegularFile}) {
        Folders folders;
        folders.Plant(kind, "C:..\\OTHER\\*.ZIP");
        const std::string at = folders.dir.DosPath() + "\\UP\\";
        // Its alias, which a look for it finds when it is a file of the view, and not otherwise.
        const std::string planted = kind == Planted::RegularFile
                                        ? "No entries in " + at + "COTHER~1.ZIP"
                                        : "Could not find " + at + "COTHER~1.ZIP";
        const std::vector<std::string> expected =
            SortedLines(Output({planted, StampedLine(at, "A.ZIP"), StampedLine(at, "B.ZIP")}));
        for (const char* form : HandedOver) {
            SCOPED_TRACE(std::string(NameOf(kind)) + ": " + form);
            folders.ResetStamps();
            const ProgramResult run = RunShell(form, folders.up);
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(SortedLines(run.out), expected);
            EXPECT_EQ(ModifiedTime(folders.up / "A.ZIP"), NewestInUtc());
            EXPECT_EQ(ModifiedTime(folders.up / "b.zip"), NewestInUtc());
            EXPECT_EQ(ModifiedTime(folders.other / "X.ZIP"), OldStamp);
            EXPECT_EQ(ModifiedTime(folders.other / "Y.ZIP"), OldStamp);
        }
    }
}

// A name written from the root of drive C: the planted entry's line stays in its own folder.
TEST(PlantedNamesEndToEnd, ANameThatReadsAsAPathFromTheRootNamesOnlyItsOwnEntry) {
    for (Planted kind : {Planted::Fifo, Planted::RegularFile}) {
        Folders folders;
        const std::string otherAt = folders.dir.DosPath() + "\\OTHER\\";
        folders.Plant(kind, otherAt + "*.ZIP");
        const std::string at = folders.dir.DosPath() + "\\UP\\";
        for (const char* form : HandedOver) {
            SCOPED_TRACE(std::string(NameOf(kind)) + ": " + form);
            folders.ResetStamps();
            const ProgramResult run = RunShell(form, folders.up);
            const std::vector<std::string> lines = LinesOf(run.out);
            ASSERT_EQ(lines.size(), 3u) << run.out;
            for (const std::string& line : lines) {
                EXPECT_EQ(line.find(otherAt), std::string::npos) << line;
                EXPECT_NE(line.find(at), std::string::npos) << line;
            }
            EXPECT_EQ(ModifiedTime(folders.up / "A.ZIP"), NewestInUtc());
            EXPECT_EQ(ModifiedTime(folders.up / "b.zip"), NewestInUtc());
            EXPECT_EQ(ModifiedTime(folders.other / "X.ZIP"), OldStamp);
        }
    }
}

// One argument: a host path to an entry outside the view is not found, nor is the file that
// the name shown for it would find (a look for it is never made), while the same text typed as
// a DOS file specification keeps its meaning where no entry has it for its name.
TEST(PlantedNamesEndToEnd, OneHostPathToAnEntryOutsideTheViewIsNotFound) {
    Folders folders;
    folders.Plant(Planted::Fifo, "C:..\\OTHER\\*.ZIP");
    folders.Plant(Planted::Fifo, "pipe.zip");
    PutFixture("INFOZIP.ZIP", folders.up / "cother-x.zip"); // COTHER~1.ZIP, the FIFO's name
    PutFixture("INFOZIP.ZIP", folders.up / "PIPE.ZIP");
    const std::string at = folders.dir.DosPath() + "\\UP\\";
    folders.ResetStamps();
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"./C:..\\OTHER\\*.ZIP"}, "COTHER~1.ZIP"},
        {{"./C:..\\OTHER\\*.ZIP", "/T"}, "COTHER~1.ZIP"},
        {{"./pipe.zip"}, "PIPE.ZIP"},
    };
    for (const auto& [arguments, shown] : cases) {
        SCOPED_TRACE(arguments[0] + " " + std::to_string(arguments.size()));
        const ProgramResult run = RunKorvane(arguments, folders.up, InUtc);
        EXPECT_EQ(run.out, Output({"Could not find " + at + shown}));
        EXPECT_EQ(run.exitCode, 0);
    }
    EXPECT_EQ(ModifiedTime(folders.other / "X.ZIP"), OldStamp);
    EXPECT_EQ(ModifiedTime(folders.up / "cother-x.zip"), OldStamp);
    EXPECT_EQ(ModifiedTime(folders.up / "PIPE.ZIP"), OldStamp);
    fs::remove(folders.up / "C:..\\OTHER\\*.ZIP"); // where no entry has that name
    const ProgramResult typed = RunKorvane({"C:..\\OTHER\\*.ZIP"}, folders.up, InUtc);
    const std::string otherAt = "C:..\\OTHER\\";
    EXPECT_EQ(typed.out, Output({StampedLine(otherAt, "X.ZIP"), StampedLine(otherAt, "Y.ZIP")}));
    EXPECT_EQ(ModifiedTime(folders.other / "X.ZIP"), NewestInUtc());
}

// The planted entry as the folder's only match: the shell hands over its name alone, and that
// one argument names the entry itself, never what its text would name read the DOS way.
TEST(PlantedNamesEndToEnd, ANameHandedOverAloneNamesOnlyItsOwnEntry) {
    for (Planted kind : {Planted::Fifo, Planted::Socket, Planted::RegularFile}) {
        Folders folders;
        fs::remove(folders.up / "A.ZIP");
        fs::remove(folders.up / "b.zip");
        folders.Plant(kind, "C:..\\OTHER\\*.ZIP");
        const std::string shown = folders.dir.DosPath() + "\\UP\\COTHER~1.ZIP";
        const std::string expected =
            kind == Planted::RegularFile ? "No entries in " + shown : "Could not find " + shown;
        for (const char* form : HandedOver) {
            SCOPED_TRACE(std::string(NameOf(kind)) + ": " + form);
            SetModifiedTime(folders.other / "X.ZIP", OldStamp);
            SetModifiedTime(folders.other / "Y.ZIP", OldStamp);
            const ProgramResult run = RunShell(form, folders.up);
            EXPECT_EQ(run.out, Output({expected}));
            EXPECT_EQ(ModifiedTime(folders.other / "X.ZIP"), OldStamp);
            EXPECT_EQ(ModifiedTime(folders.other / "Y.ZIP"), OldStamp);
        }
    }
}

// Where one argument names nothing (a link that leads nowhere), the arguments are joined the DOS
// way, and the planted name comes into that text only as its alias.
TEST(PlantedNamesEndToEnd, AJoinedTextHoldsNoHostNameWhenAnArgumentNamesNothing) {
    for (Planted kind : {Planted::Fifo, Planted::RegularFile}) {
        Folders folders;
        folders.Plant(kind, "C:..\\OTHER\\*.ZIP");
        fs::create_symlink(folders.up / "nowhere", folders.up / "dangling");
        const std::string at = folders.dir.DosPath() + "\\UP\\";
        for (const char* form : {"\"$KORVANE\" ./*", "\"$KORVANE\" *"}) {
            SCOPED_TRACE(std::string(NameOf(kind)) + ": " + form);
            folders.ResetStamps();
            const ProgramResult run = RunShell(form, folders.up);
            const std::vector<std::string> lines = LinesOf(run.out);
            ASSERT_EQ(lines.size(), 1u) << run.out;
            EXPECT_EQ(lines[0].rfind("Could not find " + at, 0), 0u) << lines[0];
            EXPECT_NE(lines[0].find("COTHER~1.ZIP"), std::string::npos) << lines[0];
            EXPECT_EQ(ModifiedTime(folders.other / "X.ZIP"), OldStamp);
            EXPECT_EQ(ModifiedTime(folders.up / "A.ZIP"), OldStamp);
        }
    }
}

} // namespace
} // namespace korvane
