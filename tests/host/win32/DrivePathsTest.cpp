// Full paths taken apart as the working directory is: a drive's own, in each of the system's
// forms, gives its drive and components; one on no drive letter (a network path, as PowerShell
// and other programs may start one in, or a volume without a letter) gives none, never drive C's.
#include "host/win32/DrivePaths.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace korvane {
namespace {

constexpr int NoDrive = -1;

struct PathCase {
    std::string path;
    int drive; // 0 for A; NoDrive
    std::vector<std::string> components;
};

const PathCase Cases[] = {
    {"C:\\", 2, {}},
    {"C:\\DIR", 2, {"DIR"}},
    {"c:\\dir\\sub\\", 2, {"dir", "sub"}},
    {"Z:\\TMP\\KV12AB34", 25, {"TMP", "KV12AB34"}},
    {"A:\\", 0, {}},
    {"\\\\?\\C:\\dir", 2, {"dir"}},
    {"\\\\?\\d:\\", 3, {}},
    {"\\\\.\\E:\\dir\\sub", 4, {"dir", "sub"}},
    {"\\\\server\\share", NoDrive, {}},
    {"\\\\server\\share\\", NoDrive, {}},
    {"\\\\server\\share\\dir", NoDrive, {}},
    {"\\\\server\\C:\\dir", NoDrive, {}},
    {"\\\\?\\UNC\\server\\share\\dir", NoDrive, {}},
    {"\\\\.\\UNC\\server\\share\\dir", NoDrive, {}},
    {"\\\\?\\UNC\\C:\\dir", NoDrive, {}},
    {"\\\\?\\Volume{0b1c2d3e-0000-0000-0000-100000000000}\\dir", NoDrive, {}},
    {"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume2\\dir", NoDrive, {}},
    {"\\\\?\\C:\\dir\\..\\other", NoDrive, {}},
    {"\\\\?\\C:\\.\\dir", NoDrive, {}},
    {"C:dir", NoDrive, {}},
    {"C:", NoDrive, {}},
    {"\\dir", NoDrive, {}},
    {"1:\\dir", NoDrive, {}},
    {"", NoDrive, {}},
};

TEST(DrivePaths, AFullPathGivesItsDriveOrNone) {
    for (const PathCase& c : Cases) {
        SCOPED_TRACE(c.path);
        std::uint8_t drive = 99;
        std::vector<std::string> components{"left", "as", "it", "was"};
        const bool onADrive = SplitDrivePath(c.path, drive, components);
        if (c.drive == NoDrive) {
            EXPECT_FALSE(onADrive);
            EXPECT_EQ(drive, 99);
            continue;
        }
        ASSERT_TRUE(onADrive);
        EXPECT_EQ(drive, c.drive);
        EXPECT_EQ(components, c.components);
    }
}

} // namespace
} // namespace korvane
