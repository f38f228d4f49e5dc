// The version the program shows is the one the build was made as (the project's version, which
// the manual page and the package also carry).
#include "support_lib/TestSupport.h"

#include <gtest/gtest.h>
#include <string>

namespace korvane {
namespace {

TEST(Version, TheBannerNamesTheProjectsVersion) {
    test::ShortTempDir dir;
    const test::ProgramResult result = test::RunKorvane({}, dir.Path());
    const std::string start = "\nKorvane " KORVANE_VERSION "  ";
    EXPECT_EQ(result.out.substr(0, start.size()), start) << result.out;
}

} // namespace
} // namespace korvane
