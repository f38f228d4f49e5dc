// Helpers shared by the tests: real temporary directories and files, and running the built
// program as a user would.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace korvane::test {

// The folder every test directory goes in. DOS paths hold at most 64 characters and no blank,
// so it is TMPDIR only when that is a short path of plain 8.3 names, and /tmp otherwise.
const std::filesystem::path& TestFolderBase();

// A fresh directory in TestFolderBase(), removed with everything in it.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

// A fresh directory whose every path component is already a valid 8.3 name (TestFolderBase(),
// then "KV" and six letters or digits), so its DOS path is the host path upper-cased and the
// same in every run. Removed with everything in it.
class ShortTempDir {
  public:
    ShortTempDir();
    ~ShortTempDir();
    ShortTempDir(const ShortTempDir&) = delete;
    ShortTempDir& operator=(const ShortTempDir&) = delete;
    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    // "C:\TMP\KVAB12CD" and so on.
    const std::string& DosPath() const { return dosPath_; }

  private:
    std::filesystem::path path_;
    std::string dosPath_;
};

// Makes the process's working directory path for the life of the object, as the working
// directory a run begins in.
class WorkingDirectory {
  public:
    explicit WorkingDirectory(const std::filesystem::path& path);
    ~WorkingDirectory();
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

  private:
    std::filesystem::path previous_;
};

void WriteFile(const std::filesystem::path& path, const std::string& bytes);
std::string ReadFile(const std::filesystem::path& path);

// Last-write time of a file, in seconds since the epoch, and setting it.
std::int64_t ModifiedTime(const std::filesystem::path& path);
void SetModifiedTime(const std::filesystem::path& path, std::int64_t seconds);

// Seconds since the epoch of a local moment in the time zone set now.
std::int64_t LocalSeconds(int year, int month, int day, int hour, int minute, int second);

// The DOS path (C:\...) of a host path.
std::string DosPathOf(const std::filesystem::path& path);

struct ProgramResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// The environment a test's child gets: this process's own, with the settings ("NAME=value")
// in place of the variables of the same names. The time zone is TZ=UTC0 and the locale
// LANG=C.UTF-8 (no other locale variable) unless the settings name TZ or a locale variable,
// and NO_COLOR is gone unless they name it, so no child sees the zone, locale or colour
// choice of the shell the tests were started from.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& settings);

// Runs the built korvane with the arguments in directory cwd, in ChildEnvironment(environment),
// standard input from /dev/null, and both outputs captured.
ProgramResult RunKorvane(const std::vector<std::string>& arguments,
                         const std::filesystem::path& cwd = std::filesystem::current_path(),
                         const std::vector<std::string>& environment = {});

// Runs script with sh -c in directory cwd, in ChildEnvironment(environment) with $KORVANE
// naming the built program, standard input from /dev/null, and both outputs captured; exitCode
// is the script's.
ProgramResult RunShell(const std::string& script,
                       const std::filesystem::path& cwd = std::filesystem::current_path(),
                       const std::vector<std::string>& environment = {});

// Sets an environment variable for the life of the object, and puts the old value (or its
// absence) back. The time zone is read again both times.
class ScopedEnvironment {
  public:
    ScopedEnvironment(const char* name, const std::string& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    std::string name_;
    bool hadValue_ = false;
    std::string oldValue_;
};

// A committed fixture under tests/.
std::filesystem::path FixturePath(const std::string& relative);

} // namespace korvane::test
