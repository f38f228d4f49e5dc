// Walks arbitrary bytes as a ZIP archive and as an ARC archive: every walk must end, without a
// crash, a hang or a sanitizer report, and leave nothing open.
#include "archive/ArchiveReader.h"
#include "dos/Dos.h"
#include "run/ProgramReset.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The directory every input is written in, made once per process in TMPDIR (when its path is
// short enough for DOS paths) or /tmp. Its name is kept in a plain array, which no destructor
// touches: the removal at exit runs after every static object is gone, and must still read
// the name of the directory that was made, and nothing else.
char workDirectory[4096];

void RemoveWorkDirectory() {
    std::error_code ignored;
    fs::remove_all(workDirectory, ignored);
}

const char* WorkDirectory() {
    if (workDirectory[0] == '\0') {
        const char* tmpdir = std::getenv("TMPDIR");
        const bool shortEnough = tmpdir != nullptr && *tmpdir == '/' && std::strlen(tmpdir) <= 32;
        const std::string pattern = std::string(shortEnough ? tmpdir : "/tmp") + "/KFXXXXXX";
        std::strcpy(workDirectory, pattern.c_str());
        if (mkdtemp(workDirectory) == nullptr) {
            std::abort();
        }
        std::atexit(RemoveWorkDirectory);
    }
    return workDirectory;
}

std::string DosPath(const fs::path& path) {
    std::string dos = "C:";
    for (const fs::path& part : path.relative_path()) {
        dos += "\\" + part.string();
    }
    return dos;
}

void Walk(const fs::path& file, const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // The DOS view keeps what it learnt of the directory; it must see this input's file.
    korvane::ResetProgram();
    std::int16_t month, day, year, hour, minute, second;
    for (std::int16_t status = korvane::ArchiveOpen(DosPath(file), "*.*"); status == 0;
         status = korvane::ArchiveNext()) {
        korvane::EntryDate(month, day, year);
        korvane::EntryTime(hour, minute, second);
    }
    korvane::ArchiveClose();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Walk(fs::path(WorkDirectory()) / "X.ZIP", data, size);
    Walk(fs::path(WorkDirectory()) / "X.ARC", data, size);
    return 0;
}
