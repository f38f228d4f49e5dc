// What naming costs: DOS names for a whole directory of plain names and of names that share a
// short prefix, one named file (and one missing name) in a directory of 200,000 entries, and the
// current directory below a directory of 100,000 entries. Each iteration of the file cases is a
// fresh run, so nothing is remembered from the one before; "held" is what the DOS view keeps in
// memory after the run's work, before it is reset.
#include "ShortFolder.h"
#include "dos/Dos.h"
#include "dos/DosNames.h"
#include "dos/Files.h"
#include "run/ProgramReset.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <malloc.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// count host names: plain ones (f0000001.zip ...) or ones that share a short prefix
// (dsc00001-edit.zip ...), in byte order.
std::vector<std::string> HostNames(long count, bool sharedPrefix) {
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(count));
    char name[64];
    for (long i = 0; i < count; ++i) {
        std::snprintf(name, sizeof name, sharedPrefix ? "dsc%05ld-edit.zip" : "f%07ld.zip", i);
        names.emplace_back(name);
    }
    return names;
}

void NamesForADirectory(benchmark::State& state, bool sharedPrefix) {
    const std::vector<std::string> names = HostNames(state.range(0), sharedPrefix);
    for (auto _ : state) {
        benchmark::DoNotOptimize(korvane::AssignDosNames(names));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}

void NamesForPlainNames(benchmark::State& state) {
    NamesForADirectory(state, false);
}

void NamesForNamesSharingAPrefix(benchmark::State& state) {
    NamesForADirectory(state, true);
}

BENCHMARK(NamesForPlainNames)->Arg(20000)->Arg(40000)->Arg(80000)->Unit(benchmark::kMillisecond);
BENCHMARK(NamesForNamesSharingAPrefix)
    ->Arg(20000)
    ->Arg(40000)
    ->Arg(80000)
    ->Unit(benchmark::kMillisecond);

// A folder made once for the whole program and removed at its end.
struct Folder {
    fs::path path = korvane::bench::MakeShortFolder("KB");
    ~Folder() { fs::remove_all(path); }
};

void MakeEmptyFile(const fs::path& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) {
        std::abort();
    }
    close(fd);
}

// count empty files, half of them long names that need aliases.
void Fill(const fs::path& directory, long count) {
    for (long i = 0; i < count; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, i % 2 == 0 ? "f%07ld.zip" : "backup-%07ld-long.zip", i);
        MakeEmptyFile(directory / name);
    }
}

std::string DosPathOf(const fs::path& path) {
    std::string dos = "C:";
    for (const fs::path& part : path.relative_path()) {
        dos += '\\';
        dos += part.string();
    }
    return dos;
}

// A directory of 200,000 entries holding a.zip, and a directory of 100,000 entries holding the
// subdirectories sub and "Old Archives", each with one a.zip.
struct LargeFolders {
    Folder root;
    fs::path wide = root.path / "wide";
    fs::path parent = root.path / "parent";
    LargeFolders() {
        fs::create_directories(wide);
        fs::create_directories(parent / "sub");
        fs::create_directories(parent / "Old Archives");
        Fill(wide, 200000);
        Fill(parent, 100000);
        MakeEmptyFile(wide / "a.zip");
        MakeEmptyFile(parent / "sub" / "a.zip");
        MakeEmptyFile(parent / "Old Archives" / "a.zip");
    }
};

LargeFolders& Large() {
    static LargeFolders folders;
    return folders;
}

std::size_t HeapInUse() {
    return mallinfo2().uordblks;
}

// What a run does with one named file: the existence check, then an open and a close.
bool ExistsAndOpens(const korvane::ByteString& name) {
    if (korvane::FileExists(name) != korvane::FlagTrue) {
        return false;
    }
    const std::int16_t handle = korvane::OpenFile(name, 0, 4);
    korvane::CloseFile(handle);
    return handle >= 0;
}

template <typename Work> void FreshRuns(benchmark::State& state, Work work) {
    std::size_t held = 0;
    for (auto _ : state) {
        korvane::ResetProgram();
        const std::size_t before = HeapInUse();
        if (!work()) {
            state.SkipWithError("the name was not resolved as it should be");
            break;
        }
        held = HeapInUse() - before;
    }
    korvane::ResetProgram();
    state.counters["held"] = static_cast<double>(held);
}

void OneNamedFileInALargeDirectory(benchmark::State& state) {
    const korvane::ByteString name = DosPathOf(Large().wide) + "\\A.ZIP";
    FreshRuns(state, [&] { return ExistsAndOpens(name); });
}

// A name that no file has: the run says it could not find it.
void OneMissingNameInALargeDirectory(benchmark::State& state) {
    const korvane::ByteString name = DosPathOf(Large().wide) + "\\NOSUCH.ZIP";
    FreshRuns(state, [&] { return korvane::FileExists(name) == korvane::FlagFalse; });
}

// The run's current path, then the file named in it.
bool CurrentPathThenFile() {
    const korvane::ByteString directory = korvane::CurrentDirectory("C");
    return !directory.empty() && ExistsAndOpens("C:" + directory + "\\A.ZIP");
}

void OneFileBelowALargeDirectory(benchmark::State& state, const char* below) {
    const fs::path previous = fs::current_path();
    fs::current_path(Large().parent / below);
    FreshRuns(state, CurrentPathThenFile);
    fs::current_path(previous);
}

void OneFileInAShortNamedFolderBelowALargeDirectory(benchmark::State& state) {
    OneFileBelowALargeDirectory(state, "sub");
}

void OneFileInALongNamedFolderBelowALargeDirectory(benchmark::State& state) {
    OneFileBelowALargeDirectory(state, "Old Archives");
}

BENCHMARK(OneNamedFileInALargeDirectory)->Unit(benchmark::kMillisecond);
BENCHMARK(OneMissingNameInALargeDirectory)->Unit(benchmark::kMillisecond);
BENCHMARK(OneFileInAShortNamedFolderBelowALargeDirectory)->Unit(benchmark::kMillisecond);
BENCHMARK(OneFileInALongNamedFolderBelowALargeDirectory)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
