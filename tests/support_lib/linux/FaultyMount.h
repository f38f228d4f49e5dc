// The faulty file system (faulty_fs.py, beside this file) mounted over a directory's SOURCE at
// its DISK for the life of the object: a FUSE passthrough whose listing gives names only, and
// whose BAD* files fail every read.
#pragma once

#include <filesystem>
#include <sys/types.h>

namespace korvane::test {

class FaultyMount {
  public:
    // Makes SOURCE and DISK in dir and mounts; Mounted() tells whether it could.
    explicit FaultyMount(const std::filesystem::path& dir);
    ~FaultyMount();
    FaultyMount(const FaultyMount&) = delete;
    FaultyMount& operator=(const FaultyMount&) = delete;
    bool Mounted() const { return mounted_; }

  private:
    std::filesystem::path dir_;
    pid_t server_ = -1;
    bool mounted_ = false;
};

} // namespace korvane::test
