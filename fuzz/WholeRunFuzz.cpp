// Fuzzes a whole run, command line to exit code, in-process, over a fixed temporary directory
// of fixtures: archives made by real tools under DOS and long names, a self-extractor, files
// that are not archives, a hidden, a read-only and a FIFO entry, and a subdirectory.
//
// The input, split at blanks, is the program's arguments. Every run must end with exit code 0
// or 1, change no file's bytes, create nothing, and show only text: no control byte but the
// line ends, and on a terminal only the program's own sequences and bells. Command lines that
// could name a place outside the directory (a drive, a root, "..") are skipped, and a stamped
// sentinel beside the directory shows if one ever got out.
#include "dos/Dos.h"
#include "host/Process.h"
#include "host/Terminal.h"
#include "run/ProgramReset.h"
#include "run/RunFlow.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace korvane;

void Check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

std::string ReadAll(const std::string& path) {
    std::string bytes;
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) {
        return bytes;
    }
    char buffer[4096];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) {
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    close(fd);
    return bytes;
}

void WriteAll(const std::string& path, const std::string& bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Check(fd >= 0 && write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
    close(fd);
}

std::int64_t ModifiedSeconds(const std::string& path) {
    struct stat info {};
    Check(stat(path.c_str(), &info) == 0);
    return info.st_mtim.tv_sec;
}

struct Fixture {
    std::string path;
    std::string bytes;
};

struct Sandbox {
    std::string outside;  // holds the sentinel and the directory
    std::string sentinel; // an archive one level up, which no run may stamp
    std::int64_t sentinelStamp = 0;
    std::vector<Fixture> files;
    std::size_t entries = 0; // in the directory and its subdirectory
};

std::string FixtureBytes(const char* name) {
    const std::string source = __FILE__;
    const std::string root = source.substr(0, source.rfind('/')) + "/../tests/archive/fixtures/";
    std::string bytes = ReadAll(root + name);
    Check(!bytes.empty());
    return bytes;
}

std::size_t CountEntries(const std::string& path) {
    std::size_t count = 0;
    if (DIR* dir = opendir(path.c_str())) {
        while (dirent* entry = readdir(dir)) {
            count += entry->d_name[0] != '.' || std::strlen(entry->d_name) > 2;
        }
        closedir(dir);
    }
    return count;
}

int RemoveOne(const char* path, const struct stat*, int, struct FTW*) {
    return remove(path);
}

Sandbox& MakeSandbox() {
    static Sandbox box;
    char pattern[] = "/tmp/kwXXXXXX";
    Check(mkdtemp(pattern) != nullptr);
    box.outside = pattern;
    std::atexit([] { nftw(box.outside.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS); });
    box.sentinel = box.outside + "/OUT.ZIP";
    WriteAll(box.sentinel, FixtureBytes("INFOZIP.ZIP"));
    const std::string dir = box.outside + "/RUN";
    Check(mkdir(dir.c_str(), 0755) == 0 && mkdir((dir + "/SUB").c_str(), 0755) == 0);

    // An executable with a ZIP archive right behind its header.
    std::string selfExtractor = "MZ" + std::string(62, '\0') + FixtureBytes("PYFILE.ZIP");
    const std::vector<std::pair<std::string, std::string>> files = {
        {"A.ZIP", FixtureBytes("INFOZIP.ZIP")},
        {"a.zip", FixtureBytes("PYSTREAM.ZIP")},
        {"Long Archive Name.zip", FixtureBytes("PYZIP64.ZIP")},
        {"B.ARC", FixtureBytes("ARCTOOL.ARC")},
        {"C.ZIP", FixtureBytes("BSDTAR.ZIP")},
        {"SFX.EXE", selfExtractor},
        {"NOTZIP.ZIP", "not an archive\n"},
        {".HIDDEN.ZIP", FixtureBytes("SEVENZIP.ZIP")},
        {"RO.ZIP", FixtureBytes("JARTOOL.ZIP")},
        {"SUB/B.ZIP", FixtureBytes("PYSTR64.ZIP")},
    };
    for (const auto& [name, bytes] : files) {
        WriteAll(dir + "/" + name, bytes);
        box.files.push_back({dir + "/" + name, bytes});
    }
    Check(chmod((dir + "/RO.ZIP").c_str(), 0444) == 0);
    Check(mkfifo((dir + "/FIFO.ZIP").c_str(), 0644) == 0);
    box.sentinelStamp = ModifiedSeconds(box.sentinel);
    box.entries = CountEntries(dir) + CountEntries(dir + "/SUB");
    Check(chdir(dir.c_str()) == 0);
    return box;
}

// A name character may come before a "\", so every path goes down from the directory.
bool StaysInside(const std::string& line) {
    if (line.find(':') != std::string::npos || line.find("..") != std::string::npos) {
        return false;
    }
    // An absolute host path that exists is handed on as its DOS path, outside the directory.
    for (std::size_t at = 0; (at = line.find('/', at)) != std::string::npos; ++at) {
        struct stat info {};
        const std::size_t end = std::min(line.find(' ', at), line.size());
        if ((at == 0 || line[at - 1] == ' ') &&
            stat(line.substr(at, end - at).c_str(), &info) == 0) {
            return false;
        }
    }
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\') {
            const auto before = i == 0 ? ' ' : static_cast<unsigned char>(line[i - 1]);
            // (strchr finds the terminating zero too: a zero byte is no name character.)
            if (!std::isalnum(before) &&
                (before == '\0' || std::strchr("_~!#$%&'(){}^@`-", before) == nullptr)) {
                return false;
            }
        }
    }
    return true;
}

std::vector<ByteString> SplitBlanks(const std::string& line) {
    std::vector<ByteString> words;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t end = std::min(line.find(' ', at), line.size());
        if (end > at) {
            words.push_back(line.substr(at, end - at));
        }
        at = end + 1;
    }
    return words;
}

// Text and line ends only; on a terminal also bells, and escape sequences of the colour and
// cursor kind.
void CheckOutput(const std::string& out, bool asTerminal) {
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        if (c == '\n' || (c >= 0x20 && c != 0x7F)) {
            continue;
        }
        Check(asTerminal && (c == '\a' || c == 0x1B));
        if (c == 0x1B) {
            Check(i + 1 < out.size() && out[i + 1] == '[');
            std::size_t end = i + 2;
            while (end < out.size() && std::strchr("0123456789;?", out[end]) != nullptr &&
                   out[end] != '\0') {
                ++end;
            }
            Check(end < out.size() && std::strchr("mhl", out[end]) != nullptr && out[end] != 0);
            i = end;
        }
    }
}

void ResetEverything(bool asTerminal) {
    ResetProgram();
    TerminalCaptureOutput(asTerminal);
    CaptureTermination(true);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Sandbox& box = MakeSandbox();
    const std::string line(reinterpret_cast<const char*>(data), size);
    if (!StaysInside(line)) {
        return -1; // not kept in the corpus
    }
    const bool asTerminal = size % 2 == 1;
    ResetEverything(asTerminal);
    SetHostArguments(SplitBlanks(line));

    RunFlow();

    Check(TerminationCaptured());
    const int code = CapturedExitCode();
    Check(code == 0 || code == 1);
    CheckOutput(TerminalCapturedText(), asTerminal);
    for (const Fixture& file : box.files) {
        Check(ReadAll(file.path) == file.bytes);
    }
    Check(CountEntries(".") + CountEntries("SUB") == box.entries);
    Check(ModifiedSeconds(box.sentinel) == box.sentinelStamp);
    return 0;
}
