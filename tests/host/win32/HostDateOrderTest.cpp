// The date order comes from the user's locale, which wine takes from LC_ALL when a program
// starts. The end-to-end run starts this case under several locales, each with the order it must
// give in KORVANE_EXPECTED_DATE_ORDER; a run without that setting has nothing to compare with.
#include "dos/Dos.h"
#include "run/ProgramReset.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(HostDateOrder, IsTheFirstPartOfTheUsersShortDate) {
    const char* expected = std::getenv("KORVANE_EXPECTED_DATE_ORDER");
    if (expected == nullptr) {
        GTEST_SKIP() << "started by the end-to-end run, under a locale it chooses";
    }
    ResetProgram();
    EXPECT_EQ(DosCountryDateFormat(), std::atoi(expected));
}

} // namespace
} // namespace korvane
