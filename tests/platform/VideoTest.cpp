/*
 * Checks the model of the PC text display through its video memory, its BIOS data and calls, and
 * its colour status port. Each test calls ResetDisplay before its checks, because the cells, the
 * read counter and the event log outlive a test; the reset picks the adapter, blanks the screen
 * and empties both records. Cells are written by segment and offset, then read back the same way
 * or as a shown row and column.
 */
#include "platform/Video.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace korvane {
namespace {

struct KindCase {
    const char* name;
    DisplayKind kind;
    std::uint16_t segment;
    std::uint8_t controller;
    bool combination;    // answers the display-combination query (VGA and later)
    bool egaInformation; // answers the EGA information query (EGA and later)
    // Not tied to egaInformation: Monochrome answers that query yet expects 0 here, while 24 means
    // 25 rows.
    std::uint8_t rowsLessOne;
};

void PrintTo(const KindCase& c, std::ostream* os) {
    *os << c.name;
}

class VideoKindTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(VideoKindTest, PowersOnAsTheAdapterItStandsFor) {
    const KindCase c = GetParam();
    // Disturbs the cursor shape, and a cell if the current display has this segment, so that the
    // checks after the reset cannot pass on a state that was already clean.
    VideoPoke(c.segment, 10, 'Z');
    BiosSetCursorShape(3, 0x20, 0x00);
    ResetDisplay(c.kind);

    EXPECT_EQ(BiosDataByte(BiosCrtControllerOffset), c.controller);
    EXPECT_EQ(BiosDataWord(BiosPageLengthOffset), 4096);
    EXPECT_EQ(BiosDisplayCombination(), c.combination);
    EXPECT_EQ(BiosEgaInformation(), c.egaInformation);
    EXPECT_EQ(BiosDataByte(0x84), c.rowsLessOne);
    const VideoModeReport mode = BiosVideoMode();
    EXPECT_EQ(mode.columns, 80);
    EXPECT_EQ(mode.page, 0);
    std::uint8_t start = 0;
    std::uint8_t end = 0;
    BiosCursorShape(0, start, end);
    EXPECT_EQ(start, 6);
    EXPECT_EQ(end, 7);
    // Covers 80 x 25 cells of two bytes each, the character at the even offset and its attribute
    // after it.
    for (std::uint32_t offset = 0; offset < 4000; offset += 2) {
        ASSERT_EQ(VideoPeek(c.segment, offset), 0x20) << offset;
        ASSERT_EQ(VideoPeek(c.segment, offset + 1), 0x07) << offset;
    }
    // (24 * 80 + 79) * 2 = 3998.
    VideoPoke(c.segment, 3998, 'E'); // the last cell of row 25
    EXPECT_EQ(ShownScreenCell(25, 80).character, 'E');
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, VideoKindTest,
    ::testing::Values(
        KindCase{"Vga", DisplayKind::Vga, ColourSegment, 0xD4, true, true, 24},
        KindCase{"Monochrome", DisplayKind::Monochrome, MonochromeSegment, 0xB4, true, true, 0},
        KindCase{"Ega", DisplayKind::Ega, ColourSegment, 0xD4, false, true, 24},
        KindCase{"FirstColour", DisplayKind::FirstColour, ColourSegment, 0xD4, false, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VideoTest, WritesOutsideTheScreensCellsAreDropped) {
    ResetDisplay();
    // 4000 is the first byte past the cells and 4095 the last of page 0's room; the largest value
    // would expose an offset sum that wraps.
    const std::uint32_t outside[] = {4000, 4001, 4095, 0x8000, 0x8001, 0xFFFFFFFFu};
    for (std::uint32_t offset : outside) {
        VideoPoke(ColourSegment, offset, 'X');
    }
    VideoPoke(MonochromeSegment, 0x10, 'X'); // no monochrome memory on a colour display
    for (std::uint32_t offset : outside) {
        EXPECT_NE(VideoPeek(ColourSegment, offset), 'X') << offset;
    }
    EXPECT_EQ(VideoPeek(MonochromeSegment, 0x10), 0);
    EXPECT_EQ(VideoPeek(ColourSegment, 4096), 0x20); // page 1 begins where page 0's room ends
    EXPECT_EQ(VideoPeek(ColourSegment, 0x10), 0x20);

    // A segment step is 16 bytes, so 0x100 steps make up the 4096 bytes between the two pages.
    VideoPoke(0xB900, 0, 'P'); // page 1 addressed by its own segment
    EXPECT_EQ(VideoPeek(ColourSegment, 4096), 'P');
}

TEST(VideoTest, RetraceBitAlternatesOnEveryRead) {
    ResetDisplay(DisplayKind::FirstColour);
    std::uint8_t previous = PortRead(ColourStatusPort) & 0x01;
    for (int i = 0; i < 6; ++i) {
        const std::uint8_t next = PortRead(ColourStatusPort) & 0x01;
        EXPECT_NE(next, previous) << i;
        previous = next;
    }
    // One read before the loop and six inside it.
    EXPECT_EQ(ReadDisplayCounters().statusPortReads, 7);
    // Each read is recorded with the bit it gave, and so is each hold and release.
    InterruptsOff();
    InterruptsOn();
    const std::vector<RetraceEvent> events = ReadRetraceEvents();
    ASSERT_EQ(events.size(), 9u);
    for (std::size_t i = 1; i < 7; ++i) {
        EXPECT_NE(events[i], events[i - 1]) << i;
        EXPECT_TRUE(events[i] == RetraceEvent::InRetrace || events[i] == RetraceEvent::NoRetrace);
    }
    EXPECT_EQ(events[7], RetraceEvent::InterruptsOff);
    EXPECT_EQ(events[8], RetraceEvent::InterruptsOn);
    ResetDisplay();
    EXPECT_EQ(ReadDisplayCounters().statusPortReads, 0);
    EXPECT_TRUE(ReadRetraceEvents().empty());
}

} // namespace
} // namespace korvane
