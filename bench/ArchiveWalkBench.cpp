// Walking a ZIP archive of 65,535 entries, as written by a seekable writer (sizes in the local
// headers) and by a streaming one (flag bit 3: sizes after the data, read from the central
// directory). Reports entries per second and the process's peak resident size.
#include "archive/ArchiveReader.h"
#include "platform/Dos.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int EntryCount = 65535;

void Put16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void Put32(std::string& out, std::uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// The fields that local header and central record share, from "version needed" on.
void PutCommon(std::string& out, const std::string& name, std::uint16_t flags, std::uint32_t size) {
    Put16(out, 20);
    Put16(out, flags);
    Put16(out, 0);
    Put16(out, 0x5000);                   // 10:00:00
    Put16(out, (41 << 9) | (1 << 5) | 2); // 2021-01-02
    Put32(out, 0);
    Put32(out, size);
    Put32(out, size);
    Put16(out, static_cast<std::uint32_t>(name.size()));
    Put16(out, 0);
}

std::string MakeArchive(bool streamed) {
    const std::string data(100, 'd');
    const std::uint16_t flags = streamed ? 8 : 0;
    std::string out;
    std::string directory;
    for (int i = 0; i < EntryCount; ++i) {
        std::string name = "DIR/F" + std::to_string(i) + ".TXT";
        auto offset = static_cast<std::uint32_t>(out.size());
        out += "PK\x03\x04";
        PutCommon(out, name, flags, streamed ? 0 : static_cast<std::uint32_t>(data.size()));
        out += name + data;
        if (streamed) {
            out += "PK\x07\x08";
            Put32(out, 0);
            Put32(out, static_cast<std::uint32_t>(data.size()));
            Put32(out, static_cast<std::uint32_t>(data.size()));
        }
        directory += "PK\x01\x02";
        Put16(directory, 20);
        PutCommon(directory, name, flags, static_cast<std::uint32_t>(data.size()));
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        Put32(directory, 0);
        Put32(directory, offset);
        directory += name;
    }
    std::string end = "PK\x05\x06";
    Put32(end, 0);
    Put16(end, EntryCount);
    Put16(end, EntryCount);
    Put32(end, static_cast<std::uint32_t>(directory.size()));
    Put32(end, static_cast<std::uint32_t>(out.size()));
    Put16(end, 0);
    return out + directory + end;
}

// Writes the archive once into a directory of this process; gives its DOS path.
std::string ArchivePath(bool streamed) {
    static const fs::path directory = [] {
        fs::path made = fs::temp_directory_path() / ("KB" + std::to_string(getpid() % 1000000));
        fs::create_directories(made);
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(fs::temp_directory_path() / ("KB" + std::to_string(getpid() % 1000000)),
                           ignored);
        });
        return made;
    }();
    fs::path file = directory / (streamed ? "STREAMED.ZIP" : "PLAIN.ZIP");
    if (!fs::exists(file)) {
        std::ofstream(file, std::ios::binary) << MakeArchive(streamed);
    }
    std::string dos = "C:";
    for (const fs::path& part : file.relative_path()) {
        dos += "\\" + part.string();
    }
    return dos;
}

// The peak resident size since ForgetPeak, from the kernel's own account.
void ForgetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

double PeakResidentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stod(line.substr(6));
        }
    }
    return 0;
}

void WalkArchive(benchmark::State& state, bool streamed) {
    const std::string path = ArchivePath(streamed);
    ForgetPeak();
    korvane::ResetDos();
    korvane::ResetArchiveReader();
    std::int64_t entries = 0;
    for (auto _ : state) {
        std::int64_t walked = 0;
        for (std::int16_t status = korvane::ArchiveOpen(path, "*.*"); status == 0;
             status = korvane::ArchiveNext()) {
            ++walked;
        }
        korvane::ArchiveClose();
        if (walked != EntryCount) {
            state.SkipWithError("the walk did not visit every entry");
            break;
        }
        entries += walked;
    }
    state.SetItemsProcessed(entries);
    state.counters["walk_peak_rss_kB"] = PeakResidentKilobytes();
}

void BM_WalkPlainZip(benchmark::State& state) {
    WalkArchive(state, false);
}
void BM_WalkStreamedZip(benchmark::State& state) {
    WalkArchive(state, true);
}

BENCHMARK(BM_WalkPlainZip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkStreamedZip)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
