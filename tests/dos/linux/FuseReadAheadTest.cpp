// Reading ahead on a file system whose listing gives names only, as network and user-space file
// systems often do: a passthrough of FUSE (tests/support_lib/linux/faulty_fs.py) over a folder.
// The listing has to look at every entry itself, and still every match a search comes to is
// opened and read ahead, and the stamp goes on the file the search opened.
#include "dos/Dos.h"
#include "host/linux/HostRing.h"
#include "run/ProgramReset.h"
#include "support_lib/DosStamps.h"
#include "support_lib/TestSupport.h"
#include "support_lib/linux/FaultyMount.h"

#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace korvane {
namespace {

namespace fs = std::filesystem;

// The kinds a listing of the folder gives.
std::vector<unsigned char> ListedKinds(const fs::path& folder) {
    std::vector<unsigned char> kinds;
    DIR* stream = opendir(folder.c_str());
    while (const struct dirent* found = stream != nullptr ? readdir(stream) : nullptr) {
        if (found->d_name[0] != '.') {
            kinds.push_back(found->d_type);
        }
    }
    if (stream != nullptr) {
        closedir(stream);
    }
    return kinds;
}

std::string ReadWhole(const std::string& dosPath) {
    std::int16_t handle = -1;
    if (DosOpen(dosPath, DosAccessRead, handle) != 0) {
        return "#unopened";
    }
    std::vector<std::uint8_t> buffer(4096);
    std::uint16_t read = 0;
    std::string bytes;
    while (DosRead(handle, buffer.data(), 4096, read) == 0 && read > 0) {
        bytes.append(buffer.begin(), buffer.begin() + read);
    }
    DosClose(handle);
    return bytes;
}

// The parameter: whether reading ahead may go through the ring.
class FuseReadAheadTest : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        HostAllowRing(GetParam());
        ResetProgram();
    }
    void TearDown() override {
        ResetProgram();
        HostAllowRing(true);
    }
};

constexpr std::int64_t Before = 1000000000;

TEST_P(FuseReadAheadTest, MatchesListedByNameOnlyAreOpenedReadAheadAndStampedAsRead) {
    const std::int64_t stamped = test::LocalSeconds(1991, 12, 31, 0, 0, 0); // in the run's zone
    test::TempDir dir;
    if (access("/dev/fuse", R_OK | W_OK) != 0 || access("/usr/bin/fusermount", X_OK) != 0) {
        GTEST_SKIP() << "no /dev/fuse or fusermount here";
    }
    test::FaultyMount passthrough(dir.Path());
    if (!passthrough.Mounted()) {
        GTEST_SKIP() << "the passthrough did not mount (fuse, python3-fusepy)";
    }
    std::vector<std::string> names;
    for (int number = 0; number < 40; ++number) {
        names.push_back("A" + std::to_string(10 + number) + ".ZIP");
        test::WriteFile(dir / "SOURCE" / names.back(), "archive " + names.back());
        test::SetModifiedTime(dir / "SOURCE" / names.back(), Before);
    }
    const fs::path disk = dir / "DISK";
    ASSERT_EQ(ListedKinds(disk), std::vector<unsigned char>(names.size(), DT_UNKNOWN));
    const std::string base = test::DosPathOf(disk) + "\\";
    ResetProgram();
    ASSERT_EQ(DosFindFirst(base + "*.ZIP", 0), 0);
    EXPECT_STREQ(DosCurrentSearchRecord()->name, names[0].c_str());
    std::ifstream disabled("/proc/sys/kernel/io_uring_disabled");
    int setting = 0;
    disabled >> setting;
    EXPECT_EQ(HostRingSetUp(), GetParam() && HostRingInBuild() && setting == 0);
    // The first match is opened now: a name swapped since is not what its walk reads or stamps.
    fs::rename(disk / names[0], disk / ".OPENED");
    test::WriteFile(dir / "SOURCE" / names[0], "swapped in");
    const std::int64_t swappedIn = test::ModifiedTime(dir / "SOURCE" / names[0]);
    std::vector<std::string> found;
    std::int16_t status = 0;
    for (; status == 0; status = DosFindNext()) {
        const std::string name = DosCurrentSearchRecord()->name;
        found.push_back(name);
        // As a redate does, the match is asked for by its name before it is opened.
        DosSearchRecord byName{};
        DosSearchRecord* search = DosCurrentSearchRecord();
        DosSetCurrentSearchRecord(&byName);
        EXPECT_EQ(DosFindFirst(base + name, 0), 0) << name;
        DosSetCurrentSearchRecord(search);
        EXPECT_EQ(ReadWhole(base + name), "archive " + name) << name;
        std::int16_t handle = -1;
        ASSERT_EQ(DosOpen(base + name, DosAccessWrite, handle), 0) << name;
        EXPECT_EQ(DosSetFileStamp(handle, test::PackDate(1991, 12, 31), 0), 0) << name;
        DosClose(handle);
    }
    ResetProgram();
    EXPECT_EQ(status, DosNoMoreFiles);
    EXPECT_EQ(found, names);
    EXPECT_EQ(test::ModifiedTime(dir / "SOURCE" / ".OPENED"), stamped);
    EXPECT_EQ(test::ModifiedTime(dir / "SOURCE" / names[0]), swappedIn);
    EXPECT_EQ(test::ReadFile(dir / "SOURCE" / names[0]), "swapped in");
    for (std::size_t i = 1; i < names.size(); ++i) {
        EXPECT_EQ(test::ModifiedTime(dir / "SOURCE" / names[i]), stamped) << names[i];
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, FuseReadAheadTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "ThroughTheRing" : "Plainly";
                         });

} // namespace
} // namespace korvane
