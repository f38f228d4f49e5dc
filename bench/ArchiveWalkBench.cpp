// Walking a ZIP archive of 65,535 entries, as written by a seekable writer (sizes in the local
// headers) and by a streaming one (flag bit 3: sizes after the data, read from the central
// directory). Reports entries per second and the process's peak resident size.
#include "archive/ArchiveReader.h"
#include "dos/Dos.h"
#include "run/ProgramReset.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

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

// Writes the archive entry by entry, so that making it leaves no large memory behind.
void WriteArchive(std::ostream& file, bool streamed) {
    const std::string data(100, 'd');
    const std::uint16_t flags = streamed ? 8 : 0;
    std::vector<std::uint32_t> offsets;
    std::uint32_t written = 0;
    for (int i = 0; i < EntryCount; ++i) {
        std::string name = "DIR/F" + std::to_string(i) + ".TXT";
        std::string out = "PK\x03\x04";
        PutCommon(out, name, flags, streamed ? 0 : static_cast<std::uint32_t>(data.size()));
        out += name + data;
        if (streamed) {
            out += "PK\x07\x08";
            Put32(out, 0);
            Put32(out, static_cast<std::uint32_t>(data.size()));
            Put32(out, static_cast<std::uint32_t>(data.size()));
        }
        offsets.push_back(written);
        written += static_cast<std::uint32_t>(out.size());
        file << out;
    }
    std::uint32_t directorySize = 0;
    for (int i = 0; i < EntryCount; ++i) {
        std::string name = "DIR/F" + std::to_string(i) + ".TXT";
        std::string record = "PK\x01\x02";
        Put16(record, 20);
        PutCommon(record, name, flags, static_cast<std::uint32_t>(data.size()));
        Put16(record, 0);
        Put16(record, 0);
        Put16(record, 0);
        Put32(record, 0);
        Put32(record, offsets[static_cast<std::size_t>(i)]);
        record += name;
        directorySize += static_cast<std::uint32_t>(record.size());
        file << record;
    }
    std::string end = "PK\x05\x06";
    Put32(end, 0);
    Put16(end, EntryCount);
    Put16(end, EntryCount);
    Put32(end, directorySize);
    Put32(end, written);
    Put16(end, 0);
    file << end;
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
        std::ofstream out(file, std::ios::binary);
        WriteArchive(out, streamed);
    }
    std::string dos = "C:";
    for (const fs::path& part : file.relative_path()) {
        dos.append("\\").append(part.string());
    }
    return dos;
}

// The process's peak resident size so far; making the archive adds little to it.
double PeakResidentKilobytes() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss);
}

void WalkArchive(benchmark::State& state, bool streamed) {
    const std::string path = ArchivePath(streamed);
    korvane::ResetProgram();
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
    state.counters["process_peak_kB"] = PeakResidentKilobytes();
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
