// korvane.exe started in a folder that no drive letter names, as PowerShell starts a program in
// a network folder: the run says so and touches no file, neither one of that folder nor one of
// the folder drive C keeps as its own current one, where the names would otherwise be read.
#include "support_lib/HostSupport.h"
#include "support_lib/TestSupport.h"
#include "support_lib/win32/ProgramStart.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <windows.h>

namespace korvane {
namespace {

using namespace test;
namespace fs = std::filesystem;

const std::string Banner = "Korvane 1.0  ■  Redate ZIP files  ■  Freely shared, no warranty.";
constexpr std::int64_t Old = 1000000000; // 2001-09-09, before the fixture's entries

// A folder of its own that a network path reaches, for as long as the object lives: under wine,
// a share in the prefix's own folder of network paths (dosdevices\unc\SERVER\SHARE) and a
// folder in it (wine starts no program in a share's root); on Windows,
// a temporary folder through its drive's administrative share. Empty where there is none.
class NetworkFolder {
  public:
    NetworkFolder() {
        const char* prefix = std::getenv("WINEPREFIX");
        if (prefix != nullptr) {
            const std::string share = fs::path(named_.Path()).filename().string();
            share_ = OnTheProgramsDrive(prefix) / "dosdevices" / "unc" / "korvane" / share;
            local_ = share_ / "DIR";
            fs::create_directories(local_);
            network_ = "\\\\korvane\\" + share + "\\DIR";
        } else {
            local_ = named_.Path();
            const std::string path = fs::absolute(local_).make_preferred().string();
            network_ = "\\\\localhost\\" + path.substr(0, 1) + "$" + path.substr(2);
        }
        if (GetFileAttributesW(fs::path(network_).c_str()) == INVALID_FILE_ATTRIBUTES) {
            network_.clear();
        }
    }
    ~NetworkFolder() {
        if (!share_.empty()) {
            RemoveTree(share_);
        }
    }
    NetworkFolder(const NetworkFolder&) = delete;
    NetworkFolder& operator=(const NetworkFolder&) = delete;
    const fs::path& Local() const { return local_; }
    const std::string& Network() const { return network_; }

  private:
    ShortTempDir named_; // its name is the share's, so that two tests never meet
    fs::path share_;     // the share wine's folder of network paths holds, where there is one
    fs::path local_;
    std::string network_;
};

TEST(NetworkFolder, ARunThereSaysItIsOnNoDriveAndTouchesNoFile) {
    NetworkFolder share;
    if (share.Network().empty()) {
        GTEST_SKIP() << "no network path reaches a folder here";
    }
    ShortTempDir kept; // the current directory drive C keeps, where the names would be read
    const fs::path inShare = share.Local() / "A.ZIP";
    const fs::path inKept = kept / "A.ZIP";
    for (const fs::path& archive : {inShare, inKept}) {
        fs::copy_file(FixturePath("archive/fixtures/INFOZIP.ZIP"), archive);
        SetModifiedTime(archive, Old);
    }
    const std::string bytes = ReadFile(inShare);
    const std::string keptDrive = kept.DosPath().substr(0, 2);
    const std::string keptBelowRoot = kept.DosPath().substr(2);
    const std::vector<std::string> commandLines[] = {
        {"*.zip"},
        {"a.zip"},
        {"a.zip", "/r", "/t"},
        {keptBelowRoot + "\\A.ZIP"},
        {keptDrive + "A.ZIP"},
        {kept.DosPath() + "\\*.ZIP"},
    };
    WorkingDirectory there(share.Network());
    for (const std::vector<std::string>& arguments : commandLines) {
        SCOPED_TRACE(arguments[0]);
        const ProgramResult result =
            RunKorvane(arguments, fs::path(), {"=" + keptDrive + "=" + kept.DosPath()});
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, "\n" + Banner + "\nCurrent directory is on no drive\n");
        EXPECT_EQ(ModifiedTime(inShare), Old);
        EXPECT_EQ(ModifiedTime(inKept), Old);
        EXPECT_EQ(ReadFile(inShare), bytes);
        EXPECT_EQ(ReadFile(inKept), bytes);
    }
    // The usage screen reads no file.
    const ProgramResult usage = RunKorvane({}, fs::path());
    EXPECT_NE(usage.out.find("\nUse as: KORVANE filespec </options>\n"), std::string::npos)
        << usage.out;
}

} // namespace
} // namespace korvane
