// Whole runs of the built program as a user's shell sees them, kept as transcripts in tests/cli/:
// NAME.sh is run in a fresh folder, and what it writes must be NAME.stdout to the byte, with its
// exit code in NAME.exit and nothing on standard error. The folder's DOS path stands in the
// transcripts as <DIR>.
//
// After a change of the screen made on purpose, write the transcripts anew and read the diff:
//     KORVANE_REWRITE_TRANSCRIPTS=1 build/default/tests/test_run --gtest_filter='Transcript*'
#include "support_lib/TestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace korvane {
namespace {

namespace fs = std::filesystem;
using namespace test;

const fs::path& TranscriptFolder() {
    static const fs::path folder = FixturePath("cli");
    return folder;
}

std::vector<std::string> TranscriptNames() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(TranscriptFolder())) {
        if (entry.path().extension() == ".sh") {
            names.push_back(entry.path().stem().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string WithPlaceholder(std::string text, const std::string& dosPath) {
    for (std::size_t at = text.find(dosPath); at != std::string::npos;
         at = text.find(dosPath, at)) {
        text.replace(at, dosPath.size(), "<DIR>");
    }
    return text;
}

class Transcript : public ::testing::TestWithParam<std::string> {};

TEST_P(Transcript, RunGivesItsTranscript) {
    const fs::path base = TranscriptFolder() / GetParam();
    ShortTempDir dir;
    const ProgramResult result = RunShell(ReadFile(base.string() + ".sh"), dir.Path(),
                                          {"FIXTURES=" + FixturePath("archive/fixtures").string()});
    const std::string out = WithPlaceholder(result.out, dir.DosPath());
    const std::string exit = std::to_string(result.exitCode) + "\n";
    EXPECT_EQ(result.err, "");
    if (std::getenv("KORVANE_REWRITE_TRANSCRIPTS") != nullptr) {
        WriteFile(base.string() + ".stdout", out);
        WriteFile(base.string() + ".exit", exit);
        GTEST_SKIP() << "written anew: " << base.string();
    }
    EXPECT_EQ(out, ReadFile(base.string() + ".stdout"));
    EXPECT_EQ(exit, ReadFile(base.string() + ".exit"));
}

INSTANTIATE_TEST_SUITE_P(Cli, Transcript, ::testing::ValuesIn(TranscriptNames()),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

} // namespace
} // namespace korvane
