// Links that another user swaps while the Linux host opens through them: the name flips, as fast
// as the other user can rename, between that user's link to their own file and their link to a
// file of root's that only root may reach. Whatever the moment, an open gives that user's file
// or nothing, never root's: the link's owner is held against what was opened, not against a
// name that was looked at a moment before, and nothing the link leads to is opened before that
// is known. Reading ahead, through the ring where the host has
// one, is held to the same.
#include "host/HostFiles.h"
#include "run/ProgramReset.h"
#include "support_lib/TestSupport.h"

#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace korvane {
namespace {

namespace fs = std::filesystem;

constexpr uid_t Other = 54321;

// Puts a link of the other user's at name, then another, over and over, until stopped.
class Swapper {
  public:
    Swapper(fs::path name, std::string first, std::string second)
        : name_(std::move(name)), targets_{std::move(first), std::move(second)},
          thread_([this] { Run(); }) {}
    ~Swapper() {
        stop_ = true;
        thread_.join();
    }
    Swapper(const Swapper&) = delete;
    Swapper& operator=(const Swapper&) = delete;

  private:
    void Run() {
        const fs::path spare = name_.string() + ".new";
        for (unsigned i = 0; !stop_; ++i) {
            unlink(spare.c_str());
            if (symlink(targets_[i % 2].c_str(), spare.c_str()) == 0 &&
                lchown(spare.c_str(), Other, Other) == 0) {
                rename(spare.c_str(), name_.c_str());
            }
        }
    }
    fs::path name_;
    std::string targets_[2];
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

ino_t InodeOf(const fs::path& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

TEST(HostLinksTest, AnOpenThroughALinkSwappedMeanwhileNeverGivesAnotherOwnersFile) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "only root can give a link to another user";
    }
    test::TempDir dir;
    const fs::path up = dir / "up", hidden = dir / "priv", theirs = up / "theirs";
    fs::create_directories(hidden);
    fs::create_directories(theirs);
    chmod(hidden.c_str(), 0700);
    test::WriteFile(hidden / "a.zip", "root's");
    ASSERT_EQ(mkfifo((hidden / "fifo").c_str(), 0600), 0); // as a device would, an open acts
    test::WriteFile(theirs / "a.zip", "theirs");
    for (const fs::path& path : {up, theirs, theirs / "a.zip"}) {
        ASSERT_EQ(chown(path.c_str(), Other, Other), 0);
    }
    const ino_t secret = InodeOf(hidden / "a.zip");
    const ino_t own = InodeOf(theirs / "a.zip");
    struct Case {
        const char* what;
        std::string name;   // swapped in up/
        std::string first;  // the link to the other user's own
        std::string second; // the link to root's
        std::string opened; // below up/
        bool followLink;
    };
    const Case cases[] = {
        {"a link to a file", "a.zip", "theirs/a.zip", "../priv/a.zip", "a.zip", true},
        {"a link to a directory", "way", "theirs", "../priv", "way/a.zip", false},
        {"a link to a FIFO", "b.zip", "theirs/a.zip", "../priv/fifo", "b.zip", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetProgram();
        const fs::path where = (up / c.opened).parent_path();
        // The directory named by its path, and held open, where it is not itself swapped.
        HostDirectory byPath{where.string()}, held{where.string()};
        held.handle = c.opened == c.name ? open(where.c_str(), O_PATH | O_DIRECTORY) : -1;
        const std::string name = fs::path(c.opened).filename().string();
        int theirsOpened = 0;
        const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        for (const char* root : {"a.zip", "fifo"}) {
            ASSERT_GE(inotify_add_watch(watch, (hidden / root).c_str(), IN_OPEN), 0);
        }
        {
            Swapper swapper(up / c.name, c.first, c.second);
            for (int i = 0; i < 8000; ++i) {
                // By path, held, read ahead, and in a directory just listed, in turn.
                const int way = i % 4;
                HostFile file = NoHostFile;
                HostFileInfo info;
                std::uint8_t buffer[16];
                HostDirectory listed;
                if (way == 3) {
                    HostListDirectory(where.string(), listed, [](HostListedEntry&) {});
                }
                if (way == 2) {
                    ASSERT_TRUE(HostAskAhead(byPath, name, buffer, sizeof buffer));
                    const HostAheadResult ahead = HostTakeAhead();
                    file = ahead.error == 0 ? ahead.file : NoHostFile;
                } else if (HostOpenFile(way == 0   ? byPath
                                        : way == 1 ? held
                                                   : listed,
                                        name, HostAccess::Read, HostSharing::DenyNone, c.followLink,
                                        file, info) != 0) {
                    file = NoHostFile;
                }
                HostReleaseDirectory(listed);
                if (file == NoHostFile) {
                    continue;
                }
                struct stat status {};
                ASSERT_EQ(fstat(static_cast<int>(file), &status), 0);
                HostCloseFile(file);
                ASSERT_NE(status.st_ino, secret) << "root's file opened, way " << way;
                theirsOpened += status.st_ino == own ? 1 : 0;
            }
        }
        EXPECT_GT(theirsOpened, 0) << "the other user's own file was never opened";
        char events[4096];
        EXPECT_LT(read(watch, events, sizeof events), 0) << "root's file or FIFO was opened";
        close(watch);
        HostReleaseDirectory(held);
    }
}

} // namespace
} // namespace korvane
