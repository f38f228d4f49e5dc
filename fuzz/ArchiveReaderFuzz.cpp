// Walks arbitrary bytes as a ZIP archive and as an ARC archive: every walk must end, without a
// crash, a hang or a sanitizer report, and leave nothing open.
#include "archive/ArchiveReader.h"
#include "platform/Dos.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// One directory for the whole run of this process, short enough to be its own DOS name.
const fs::path& WorkDirectory() {
    static const fs::path directory = [] {
        fs::path made = fs::temp_directory_path() / ("KF" + std::to_string(getpid() % 1000000));
        fs::create_directories(made);
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(WorkDirectory(), ignored);
        });
        return made;
    }();
    return directory;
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
    korvane::ResetDos();
    korvane::ResetArchiveReader();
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
    Walk(WorkDirectory() / "X.ZIP", data, size);
    Walk(WorkDirectory() / "X.ARC", data, size);
    return 0;
}
