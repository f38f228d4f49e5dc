// The built program redating a whole tree: ten folders deep with long names, beside a hidden
// folder, a folder that cannot be entered and folder links that would loop or lead out of the
// tree. As root, the run is made by nobody, who owns everything, so that only the walk's own
// rules keep it out of a folder: nobody may follow links of its own, but not enter a folder
// without permissions.
#include "run/ProgramRuns.h"
#include "support_lib/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane {
namespace {

using namespace test;
namespace fs = std::filesystem;

constexpr uid_t Nobody = 65534;

void GiveToNobody(const fs::path& top) {
    ASSERT_EQ(lchown(top.c_str(), Nobody, Nobody), 0);
    for (const auto& entry : fs::recursive_directory_iterator(top)) {
        ASSERT_EQ(lchown(entry.path().c_str(), Nobody, Nobody), 0) << entry.path();
    }
    ASSERT_EQ(chmod(top.c_str(), 0755), 0);
}

TEST(TreeEndToEnd, OneRunRedatesTheWholeTreeAndNothingBeyondIt) {
    const bool root = geteuid() == 0;
    if (root && access("/usr/bin/setpriv", X_OK) != 0) {
        GTEST_SKIP() << "needs setpriv to run as an unprivileged user";
    }
    ShortTempDir dir;
    ShortTempDir outside;
    PutFixture("INFOZIP.ZIP", dir / "TOP.ZIP");
    std::vector<fs::path> deep;
    fs::path folder = dir.Path();
    for (int depth = 1; depth <= 10; ++depth) {
        folder /= "folder with a long name " + std::to_string(depth);
        fs::create_directory(folder);
        deep.push_back(folder / "ARCHIVE.ZIP");
        PutFixture("INFOZIP.ZIP", deep.back());
    }
    fs::create_directories(dir / ".hidden");
    PutFixture("INFOZIP.ZIP", dir / ".hidden" / "HIDDEN.ZIP");
    fs::create_directories(dir / "LOCKED");
    PutFixture("INFOZIP.ZIP", dir / "LOCKED" / "LOCKED.ZIP");
    PutFixture("INFOZIP.ZIP", outside / "OUTSIDE.ZIP");
    fs::create_directory_symlink(dir.Path(), dir / "LOOP");
    fs::create_directory_symlink(outside.Path(), dir / "OUT");
    if (root) {
        GiveToNobody(dir.Path());
        GiveToNobody(outside.Path());
    }
    ASSERT_EQ(chmod((dir / "LOCKED").c_str(), 0), 0);
    const auto before = Contents(outside.Path());
    const std::string asUser = root ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    const ProgramResult result =
        RunShell("TZ=UTC " + asUser + "\"$KORVANE\" '*.zip' /s", dir.Path());
    ASSERT_EQ(chmod((dir / "LOCKED").c_str(), 0755), 0);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    // Lines longer than the screen's 80 columns are cut there; the last one runs on below.
    std::vector<std::string> expected = {StampedLine(dir.DosPath() + "\\", "TOP.ZIP")};
    std::string shown = dir.DosPath() + "\\";
    for (std::size_t depth = 1; depth <= deep.size(); ++depth) {
        shown += "FOLDER~1\\";
        expected.push_back(StampedLine(shown, "ARCHIVE.ZIP").substr(0, 80));
    }
    ASSERT_GT(shown.size(), 64u);
    std::vector<std::string> lines = LinesOf(result.out);
    ASSERT_EQ(lines.size(), expected.size() + 1) << result.out;
    lines.pop_back();
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(ModifiedTime(dir / "TOP.ZIP"), NewestInUtc());
    for (const fs::path& archive : deep) {
        EXPECT_EQ(ModifiedTime(archive), NewestInUtc()) << archive;
    }
    for (const fs::path& kept :
         {dir / ".hidden" / "HIDDEN.ZIP", dir / "LOCKED" / "LOCKED.ZIP", outside / "OUTSIDE.ZIP"}) {
        EXPECT_EQ(ModifiedTime(kept), OldStamp) << kept;
    }
    EXPECT_EQ(Contents(outside.Path()), before);
}

} // namespace
} // namespace korvane
