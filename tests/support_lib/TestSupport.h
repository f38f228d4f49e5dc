// Helpers shared by the tests: real temporary directories and files, and running the built
// program as a user would.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace korvane::test {

// A fresh directory under the system's temporary directory, removed with everything in it.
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

// A fresh directory whose every path component is already a valid 8.3 name (the temporary
// directory, then "KV" and six letters or digits), so its DOS path is the host path upper-cased
// and the same in every run. Removed with everything in it.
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

// Makes the process's working directory path for the life of the object.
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

// The DOS path (C:\...) of a host path.
std::string DosPathOf(const std::filesystem::path& path);

struct ProgramResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the built korvane with the arguments in directory cwd, with extra environment settings
// ("NAME=value"), standard input from /dev/null, and both outputs captured.
ProgramResult RunKorvane(const std::vector<std::string>& arguments,
                         const std::filesystem::path& cwd = std::filesystem::current_path(),
                         const std::vector<std::string>& environment = {});

// Runs script with sh -c in directory cwd, with $KORVANE naming the built program, standard
// input from /dev/null, and both outputs captured; exitCode is the script's.
ProgramResult RunShell(const std::string& script,
                       const std::filesystem::path& cwd = std::filesystem::current_path());

// A committed fixture under tests/.
std::filesystem::path FixturePath(const std::string& relative);

} // namespace korvane::test
