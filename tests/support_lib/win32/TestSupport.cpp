// The test helpers on Windows: temporary folders under the user's temporary directory, stamps
// through the system's own calls, and the built program run with CreateProcessW. The build's
// paths come as the build machine wrote them; one without a drive (a Linux path, seen through
// wine) lies on the drive that the test program itself runs from. Scripts (RunShell) and
// locales by name (MissingLocale) belong to Linux hosts and are not provided here.
#include "support_lib/TestSupport.h"

#include "host/win32/FileTimes.h"
#include "host/win32/WideText.h"
#include "support_lib/HostSupport.h"
#include "support_lib/win32/ProgramStart.h"

#include <cctype>
#include <random>
#include <stdexcept>
#include <windows.h>

namespace korvane::test {

namespace fs = std::filesystem;

namespace {

// A fresh directory in base named prefix and six letters or digits.
fs::path MakeUniqueDirectory(const fs::path& base, const std::string& prefix) {
    static std::mt19937 random{std::random_device{}()};
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix;
        for (int i = 0; i < 6; ++i) {
            name += letters[random() % letters.size()];
        }
        if (CreateDirectoryW((base / name).c_str(), nullptr)) {
            return base / name;
        }
    }
    throw std::runtime_error("cannot make a directory in " + base.string());
}

HANDLE OpenFileForStamp(const fs::path& path, DWORD access) {
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

} // namespace

TempDir::TempDir() : path_(MakeUniqueDirectory(fs::temp_directory_path(), "korvane-test-")) {}

TempDir::~TempDir() {
    RemoveTree(path_);
}

ShortTempDir::ShortTempDir() {
    path_ = MakeUniqueDirectory(fs::canonical(fs::temp_directory_path()), "KV");
    std::string drive = path_.root_name().string();
    drive[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(drive[0])));
    dosPath_ = ShortDosPath(drive, path_);
    if (dosPath_.empty()) {
        RemoveTree(path_);
        throw std::runtime_error("not an 8.3 path: " + path_.string());
    }
}

ShortTempDir::~ShortTempDir() {
    RemoveTree(path_);
}

std::int64_t ModifiedTime(const fs::path& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        throw std::runtime_error("cannot look at " + path.string());
    }
    return SecondsOfFileTime(data.ftLastWriteTime);
}

void SetModifiedTime(const fs::path& path, std::int64_t seconds) {
    const HANDLE file = OpenFileForStamp(path, FILE_WRITE_ATTRIBUTES);
    const FILETIME written = FileTimeOfSeconds(seconds);
    const bool set = file != INVALID_HANDLE_VALUE && SetFileTime(file, nullptr, nullptr, &written);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
    }
    if (!set) {
        throw std::runtime_error("cannot set time of " + path.string());
    }
}

std::string DosPathOf(const fs::path& path) {
    return fs::absolute(path).make_preferred().string();
}

// The program gets one command line, as DOS gave it: the arguments joined by blanks, unquoted.
ProgramResult RunKorvane(const std::vector<std::string>& arguments, const fs::path& cwd,
                         const std::vector<std::string>& environment) {
    std::wstring commandLine = Quoted(KorvaneProgram());
    for (const std::string& argument : arguments) {
        commandLine += L" " + WideOf(argument);
    }
    return StartedProgram(KorvaneProgram(), commandLine, cwd, environment).Wait();
}

fs::path FixturePath(const std::string& relative) {
    return OnTheProgramsDrive(KORVANE_SOURCE_DIR) / "tests" / relative;
}

} // namespace korvane::test
