/*
 * Checks that the command tail is the arguments joined by single blanks, with blanks and tabs
 * dropped at its start but kept at its end.
 */
#include "run/CommandTail.h"

#include "host/Process.h"

#include <gtest/gtest.h>
#include <vector>

namespace korvane {
namespace {

TEST(CommandTail, JoinsArgumentsAndDropsLeadingBlanksAndTabs) {
    SetHostArguments(std::vector<ByteString>{});
    EXPECT_EQ(CommandTailOf(ReadArguments()), "");
    SetHostArguments(std::vector<ByteString>{" \t", ""});
    EXPECT_EQ(CommandTailOf(ReadArguments()), "");
    SetHostArguments(std::vector<ByteString>{" \tx.zip ", "/r", " "});
    EXPECT_EQ(CommandTailOf(ReadArguments()), "x.zip  /r  ");
    SetHostArguments(std::vector<ByteString>(10000, ByteString(100, 'a')));
    // 10000 arguments of 100 characters and the 9999 blanks between them: 1009999 in all.
    EXPECT_EQ(CommandTailOf(ReadArguments()).size(), 10000u * 101u - 1u);
    SetHostArguments(std::vector<ByteString>{});
}

} // namespace
} // namespace korvane
