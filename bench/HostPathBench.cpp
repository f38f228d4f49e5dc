// What it costs to hand on a host path as its DOS path: a short name and a long name (which
// needs its alias) in a directory of 200,000 entries, each in a fresh run.
#include "ShortFolder.h"
#include "dos/Dos.h"
#include "dos/DosArguments.h"
#include "run/ProgramReset.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Times turning a host path into its DOS path when the file sits among 200,000 others. Both
// benchmarks go through one helper, which resets the program before each conversion and checks the
// ending of the result. They share one folder, filled on first use and removed when the program
// exits normally.
struct WideFolder {
    fs::path path;
    WideFolder() : path(korvane::bench::MakeShortFolder("KH")) {
        for (long i = 0; i < 200000; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, i % 2 == 0 ? "f%07ld.zip" : "backup-%07ld-long.zip",
                          i);
            Make(path / name);
        }
        Make(path / "a.zip");
        Make(path / "old archive of 2019.zip");
    }
    ~WideFolder() { fs::remove_all(path); }
    static void Make(const fs::path& file) {
        // O_EXCL makes a name that already exists abort the run instead of being silently reused.
        const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) {
            std::abort();
        }
        close(fd);
    }
};

WideFolder& Wide() {
    static WideFolder folder;
    return folder;
}

void HostPathInALargeDirectory(benchmark::State& state, const char* name,
                               const std::string& dosName) {
    // Building the argument first also fills the folder, so that cost stays outside the timed
    // loop.
    const std::string argument = (Wide().path / name).string();
    for (auto _ : state) {
        korvane::ResetProgram();
        const korvane::ByteString dos = korvane::DosFormOfArgument(argument);
        // The length test comes first because the unsigned subtraction would wrap for a shorter
        // result.
        if (dos.size() < dosName.size() ||
            dos.compare(dos.size() - dosName.size(), dosName.size(), dosName) != 0) {
            state.SkipWithError("the host path was not named as it should be");
            break;
        }
    }
    korvane::ResetProgram();
}

void ShortHostNameInALargeDirectory(benchmark::State& state) {
    HostPathInALargeDirectory(state, "a.zip", "\\A.ZIP");
}

void LongHostNameInALargeDirectory(benchmark::State& state) {
    // The leading backslash makes the match cover the whole last component: "\XOLDARC~1.ZIP" would
    // fail.
    HostPathInALargeDirectory(state, "old archive of 2019.zip", "\\OLDARC~1.ZIP");
}

BENCHMARK(ShortHostNameInALargeDirectory)->Unit(benchmark::kMillisecond);
BENCHMARK(LongHostNameInALargeDirectory)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
