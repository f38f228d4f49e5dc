// The test helpers that every host shares; the host's own ones are in its folder.
#include "support_lib/TestSupport.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace korvane::test {

namespace fs = std::filesystem;

WorkingDirectory::WorkingDirectory(const fs::path& path) : previous_(fs::current_path()) {
    fs::current_path(path);
}

WorkingDirectory::~WorkingDirectory() {
    std::error_code ignored;
    fs::current_path(previous_, ignored);
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

} // namespace korvane::test
