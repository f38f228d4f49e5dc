// The version and the usage screen asked for as users of either host ask for them, by the
// built program: answered only when that is the whole command line and no file of its name is
// there, which is still redated.
#include "run/ProgramRuns.h"
#include "support_lib/TestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace korvane {
namespace {

using namespace test;

TEST(Requests, TheVersionIsOneLineAndTheUsageScreenIsTheBareRunsBoth) {
    ShortTempDir dir;
    const std::string usage = RunKorvane({}, dir.Path()).out;
    ASSERT_NE(usage.find("Use as: KORVANE filespec </options>"), std::string::npos) << usage;
    struct Case {
        std::vector<std::string> arguments;
        std::string out;
    };
    const Case cases[] = {
        {{"--version"}, "Korvane " KORVANE_VERSION "\n"},
        {{"--VERSION"}, "Korvane " KORVANE_VERSION "\n"},
        {{"--help"}, usage},
        {{"/?"}, usage},
        {{" --help "}, usage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        const ProgramResult result = RunKorvane(c.arguments, dir.Path());
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, c.out);
    }
}

// Anything more than the request alone is a file specification as ever.
TEST(Requests, WithMoreOnTheLineTheyNameFiles) {
    ShortTempDir dir;
    const std::string at = dir.DosPath() + "\\";
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {{"--version", "/r"}, {"Could not find " + at + "--VERSION.ZIP"}},
        {{"--help", "x"}, {"Could not find " + at + "--HELP X.ZIP"}},
        {{"/?", "/r"}, {"Could not find " + at + ".ZIP"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0] + " " + c.arguments[1]);
        const ProgramResult result = RunKorvane(c.arguments, dir.Path());
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.out, Output(c.lines));
    }
}

TEST(Requests, AFileOfTheRequestsNameIsRedatedInstead) {
    struct Case {
        std::string argument;
        std::string file;    // as the host has it
        std::string dosName; // as the line shows it
    };
    const Case cases[] = {
        {"--help", "--HELP.ZIP", "--HELP.ZIP"},
        {"--version", "--version.zip", "--VERSION.ZIP"},
        {"/?", ".ZIP", ".ZIP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        ShortTempDir dir;
        PutFixture("INFOZIP.ZIP", dir / c.file);
        const std::string before = ReadFile(dir / c.file);
        const ProgramResult result = RunKorvane({c.argument}, dir.Path(), InUtc);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.out, Output({StampedLine(dir.DosPath() + "\\", c.dosName)}));
        EXPECT_EQ(ModifiedTime(dir / c.file), NewestInUtc());
        EXPECT_EQ(ReadFile(dir / c.file), before);
    }
}

} // namespace
} // namespace korvane
