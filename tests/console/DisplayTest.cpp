// What each display adapter means for the text screen: where its memory is, how long a page
// is, and whether a cell may be written only during a retrace.
#include "console/Display.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

struct FactsCase {
    const char* name;
    DisplayKind kind;
    std::uint16_t segment;
    std::uint16_t pageLength;
    bool retraceWait;
};

TEST(DisplayTest, EachAdapterHasItsScreenMemoryPageLengthAndRetraceRule) {
    const FactsCase cases[] = {
        {"monochrome", DisplayKind::Monochrome, 0xB000, 4096, false},
        {"first colour adapter", DisplayKind::Cga, 0xB800, 4096, true},
        {"EGA", DisplayKind::Ega, 0xB800, 4096, false},
        {"VGA", DisplayKind::Vga, 0xB800, 4096, false},
    };
    for (const FactsCase& c : cases) {
        const DisplayFacts facts = FactsOf(c.kind);
        EXPECT_EQ(facts.segment, c.segment) << c.name;
        EXPECT_EQ(facts.pageLength, c.pageLength) << c.name;
        EXPECT_EQ(facts.retraceWait, c.retraceWait) << c.name;
    }
}

} // namespace
} // namespace korvane
