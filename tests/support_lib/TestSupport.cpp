// The test helpers that every host shares; the host's own ones are in its folder.
#include "support_lib/TestSupport.h"

#include "dos/DosView.h"
#include "support_lib/HostSupport.h"

#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace korvane::test {

namespace fs = std::filesystem;

// A run asks the host's working directory once: the view forgets the one it asked, as a run begun
// in the new one would.
WorkingDirectory::WorkingDirectory(const fs::path& path) : previous_(fs::current_path()) {
    fs::current_path(path);
    AskedWorkingDirectories().clear();
}

WorkingDirectory::~WorkingDirectory() {
    std::error_code ignored;
    fs::current_path(previous_, ignored);
    AskedWorkingDirectories().clear();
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

void RemoveTree(const fs::path& path) {
    std::error_code ignored;
    for (auto it = fs::recursive_directory_iterator(path, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        if (!it->is_symlink(ignored)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
    }
    fs::remove_all(path, ignored);
}

std::string ShortDosPath(const std::string& drive, const fs::path& path) {
    std::string dos = drive;
    for (const fs::path& part : path.relative_path()) {
        std::string name = part.string();
        bool valid = !name.empty() && name.size() <= 8;
        for (char& c : name) {
            valid = valid && std::isalnum(static_cast<unsigned char>(c)) != 0;
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        if (!valid) {
            return "";
        }
        dos += "\\" + name;
    }
    return dos;
}

} // namespace korvane::test
