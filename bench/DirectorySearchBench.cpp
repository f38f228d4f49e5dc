// A wildcard search over a large directory, then resolving every found name the way a run does
// it: the existence check and an open and close of each file. Each iteration is a fresh run, so
// listings are read anew every time.
#include "dos/Dos.h"
#include "dos/Files.h"
#include "run/ProgramReset.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// A directory of count files: half valid 8.3 names, half long names that need aliases.
fs::path MakeDirectory(long count) {
    std::string pattern = (fs::temp_directory_path() / "korvane-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::abort();
    }
    fs::path directory = pattern;
    for (long i = 0; i < count; ++i) {
        std::string number = std::to_string(i);
        std::string name = i % 2 == 0 ? "F" + number + ".ZIP" : "backup-" + number + "-long.zip";
        std::ofstream(directory / name) << "PK";
    }
    return directory;
}

std::string DosPathOf(const fs::path& path) {
    std::string dos = "C:";
    for (const fs::path& part : path.relative_path()) {
        dos.append("\\").append(part.string());
    }
    return dos;
}

void SearchThenResolveEveryName(benchmark::State& state) {
    fs::path directory = MakeDirectory(state.range(0));
    std::string base = DosPathOf(directory) + "\\";
    long found = 0;
    for (auto _ : state) {
        korvane::ResetProgram();
        found = 0;
        for (std::int16_t status = korvane::DosFindFirst(base + "*.ZIP", 0, korvane::DirSearch());
             status == 0; status = korvane::DosFindNext(korvane::DirSearch())) {
            korvane::ByteString name = base + korvane::FoundName();
            if (korvane::FileExists(name) != korvane::FlagTrue) {
                state.SkipWithError("a found name did not resolve");
                break;
            }
            korvane::CloseFile(korvane::OpenFile(name, 0, 4));
            ++found;
        }
    }
    if (found != state.range(0)) {
        state.SkipWithError("not every file was found");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
    fs::remove_all(directory);
}

BENCHMARK(SearchThenResolveEveryName)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace

BENCHMARK_MAIN();
