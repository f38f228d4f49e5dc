// The built program run by root in a folder that another user owns, where that user has planted
// symbolic links to root's archives in a folder only root may enter. Such a link is not a file
// of the view: named it is "Could not find", a wildcard passes it over, and a planted link to a
// directory leads nowhere. A link is followed where its owner is the one running the program or
// owns what it leads to. The archives behind planted links are never opened, read or stamped.
#include "run/ProgramRuns.h"
#include "support_lib/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane {
namespace {

using namespace test;
namespace fs = std::filesystem;

constexpr uid_t Other = 54321; // a user without an account: root can give files to any number

// up/ belongs to the other user. In it: mine.zip, that user's own archive; own.zip, that user's
// link to it; evil.zip, that user's link to root's secret.zip; evildir, that user's link to
// root's folder and evilsub to a folder in it; gone.zip, that user's link to a file root's folder
// does not hold; chain.zip, root's link to evil.zip; self.zip, root's link to mine.zip; evil.exe
// and self.exe, that user's and root's links to root's self-extractors.
struct PlantedFolder {
    ShortTempDir dir;
    fs::path up = dir / "UP";
    fs::path hidden = dir / "PRIV";
    PlantedFolder() {
        fs::create_directories(up);
        fs::create_directories(hidden / "INNER");
        chmod(hidden.c_str(), 0700);
        PutFixture("INFOZIP.ZIP", hidden / "SECRET.ZIP");
        PutFixture("INFOZIP.ZIP", up / "MINE.ZIP");
        for (const char* name : {"SECRET.EXE", "KEPT.EXE"}) {
            WriteFile(hidden / name, "MZ" + std::string(100, '\0') + "PKWARE");
        }
        Link("../PRIV/SECRET.EXE", "EVIL.EXE", Other);
        Link("../PRIV/KEPT.EXE", "SELF.EXE", 0);
        Link("MINE.ZIP", "OWN.ZIP", Other);
        Link("../PRIV/SECRET.ZIP", "EVIL.ZIP", Other);
        Link("../PRIV", "EVILDIR", Other);
        Link("../PRIV/INNER", "EVILSUB", Other);
        Link("../PRIV/GONE.ZIP", "GONE.ZIP", Other);
        Link("EVIL.ZIP", "CHAIN.ZIP", 0);
        Link("MINE.ZIP", "SELF.ZIP", 0);
        EXPECT_EQ(chown((up / "MINE.ZIP").c_str(), Other, Other), 0);
        EXPECT_EQ(chown(up.c_str(), Other, Other), 0);
    }
    void Link(const std::string& target, const std::string& name, uid_t owner) const {
        EXPECT_EQ(symlink(target.c_str(), (up / name).c_str()), 0);
        EXPECT_EQ(lchown((up / name).c_str(), owner, owner), 0);
    }
    void ResetStamps() const {
        SetModifiedTime(hidden / "SECRET.ZIP", OldStamp);
        SetModifiedTime(up / "MINE.ZIP", OldStamp);
    }
};

TEST(PlantedLinks, AreNotFilesOfTheViewWhileLinksWhoseOwnerMatchesAreFollowed) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "only root can give a link to another user";
    }
    PlantedFolder folder;
    const std::string at = folder.dir.DosPath() + "\\UP\\";
    auto stamped = [&](const std::string& name) { return StampedLine(at, name); };
    auto notFound = [&](const std::string& path) { return "Could not find " + path; };
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> lines;
        bool mineStamped;
        int exitCode = 0;
    };
    const Case cases[] = {
        {{"EVIL.ZIP"}, {notFound(at + "EVIL.ZIP")}, false},
        // Nothing tells whether root's folder holds what a planted link names.
        {{"./GONE.ZIP"}, {notFound(at + "GONE.ZIP")}, false},
        {{"./EVIL.ZIP"}, {notFound(at + "EVIL.ZIP")}, false},
        {{"CHAIN.ZIP"}, {notFound(at + "CHAIN.ZIP")}, false},
        {{"*.ZIP"}, {stamped("MINE.ZIP"), stamped("OWN.ZIP"), stamped("SELF.ZIP")}, true},
        {{"EVILDIR\\SECRET.ZIP"}, {notFound("EVILDIR\\SECRET.ZIP")}, false},
        {{"EVILDIR/SECRET.ZIP"}, {notFound("EVILDIR\\SECRET.ZIP")}, false},
        {{"EVILDIR\\*.ZIP"}, {}, false},
        {{at + "EVILDIR\\*.ZIP"}, {}, false},
        // A step up through a planted link would land in root's folder, or beside it.
        {{"EVILDIR/../UP/MINE.ZIP"}, {notFound("EVILDIR\\..\\UP\\MINE.ZIP")}, false},
        {{"EVILSUB/../SECRET.ZIP"}, {notFound("EVILSUB\\..\\SECRET.ZIP")}, false},
        {{"OWN.ZIP"}, {stamped("OWN.ZIP")}, true},
        {{"./SELF.ZIP"}, {stamped("SELF.ZIP")}, true},
        // The shell's list: each named file on its own.
        {{"EVIL.ZIP", "MINE.ZIP"}, {notFound(at + "EVIL.ZIP"), stamped("MINE.ZIP")}, true},
        // The test reads nothing through a planted link: nothing tells what root's file holds.
        {{"EVIL.EXE"}, {at + "EVIL.EXE is probably NOT a Self-Exracting ZIP file."}, false},
        {{"SELF.EXE"}, {at + "SELF.EXE IS likely a Self-Exracting ZIP file."}, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        folder.ResetStamps();
        const auto before = Contents(folder.dir.Path());
        const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        for (const char* secret : {"SECRET.ZIP", "SECRET.EXE"}) {
            ASSERT_GE(inotify_add_watch(watch, (folder.hidden / secret).c_str(),
                                        IN_OPEN | IN_ACCESS | IN_ATTRIB),
                      0);
        }
        const ProgramResult run = RunKorvane(c.arguments, folder.up, InUtc);
        EXPECT_EQ(run.out, Output(c.lines));
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.exitCode, c.exitCode);
        char events[4096];
        EXPECT_LT(read(watch, events, sizeof events), 0) << "root's file was opened";
        close(watch);
        EXPECT_EQ(ModifiedTime(folder.hidden / "SECRET.ZIP"), OldStamp);
        EXPECT_EQ(ModifiedTime(folder.up / "MINE.ZIP"), c.mineStamped ? NewestInUtc() : OldStamp);
        EXPECT_EQ(Contents(folder.dir.Path()), before);
    }
}

} // namespace
} // namespace korvane
