/*
 * Checks the verdict on whether a file is a self-extracting ZIP: the value TestSelfExtractor
 * returns, the line it leaves on the screen, and that no file handle stays open. The first test
 * writes small probe files with marks at chosen offsets and judges each, also making sure its
 * bytes are unchanged. The second gives names that can't be read as files and expects the plain
 * negative line and no bell.
 */
#include "sfxtest/SelfExtractorTest.h"

#include "support_lib/RunHarness.h"
#include "support_lib/TestSupport.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

using namespace test;

// Both texts start with a blank because they are joined directly to the file's path.
const ByteString Positive = " IS likely a Self-Exracting ZIP file.";
const ByteString Negative = " is probably NOT a Self-Exracting ZIP file.";

// length bytes of filler with text written at offset.
std::string Probe(std::size_t length,
                  const std::vector<std::pair<std::size_t, std::string>>& marks) {
    // The filler shares no byte with the marks, so a probe holds just the marks it was given. They
    // overwrite filler in place, and the length stays as asked while each mark fits inside it.
    std::string bytes(length, '\x90');
    for (const auto& [at, text] : marks) {
        bytes.replace(at, text.size(), text);
    }
    return bytes;
}

TEST(SelfExtractorVerdict, JudgesTheFirst512BytesOnly) {
    struct Case {
        const char* name;
        std::string bytes;
        bool positive;
    };
    // A PKWARE at 506 fills offsets 506 to 511 and just fits in the first 512 bytes; at 507 its
    // last letter falls on offset 512, outside them. PKLITE turns the verdict negative whether it
    // comes before or after PKWARE, while PKLITX does not, so the whole word has to match.
    const Case cases[] = {
        {"POS.EXE", Probe(2000, {{0, "MZ"}, {30, "PKWARE"}}), true},
        {"ENDS512.EXE", Probe(600, {{0, "MZ"}, {506, "PKWARE"}}), true}, // ends at byte 512
        {"SHORT.EXE", "MZ" + std::string(20, '\0') + "PKWARE", true},
        {"STRADDLE.EXE", Probe(600, {{0, "MZ"}, {507, "PKWARE"}}), false},
        {"LATE.EXE", Probe(2000, {{0, "MZ"}, {512, "PKWARE"}}), false},
        {"LITE1.EXE", Probe(800, {{0, "MZ"}, {40, "PKWARE"}, {300, "PKLITE"}}), false},
        {"LITE2.EXE", Probe(800, {{0, "MZ"}, {40, "PKLITE"}, {300, "PKWARE"}}), false},
        {"NEARLITE.EXE", Probe(800, {{0, "MZ"}, {40, "PKWARE"}, {300, "PKLITX"}}), true},
        {"NEARWARE.EXE", Probe(800, {{0, "MZ"}, {40, "PKWARX"}}), false},
        {"NOMARK.EXE", Probe(800, {{0, "MZ"}}), false},
        {"NOMZ.EXE", Probe(800, {{2, "MZ"}, {40, "PKWARE"}}), false},
        {"ZM.EXE", Probe(800, {{0, "ZM"}, {40, "PKWARE"}}), false},
        {"MX.EXE", Probe(800, {{0, "MX"}, {40, "PKWARE"}}), false},
        {"LOWMZ.EXE", Probe(800, {{0, "mz"}, {40, "PKWARE"}}), false},
        {"LOWMARK.EXE", Probe(800, {{0, "MZ"}, {40, "pkware"}}), false},
        {"MIXED.EXE", Probe(800, {{0, "Mz"}, {40, "PkWare"}}), false},
        {"EMPTY.EXE", "", false},
        {"ONE.EXE", "M", false},
        {"TWO.EXE", "MZ", false},
    };
    ShortTempDir dir;
    for (const Case& c : cases) {
        WriteFile(dir / c.name, c.bytes);
    }
    WorkingDirectory inside(dir.Path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Done again for each case, so that the row read below belongs to this file's verdict.
        PrepareRun({});
        const ByteString target = dir.DosPath() + "\\" + c.name;
        EXPECT_EQ(TestSelfExtractor(target, 7), c.positive);
        EXPECT_EQ(RowTrimmed(23), target + (c.positive ? Positive : Negative));
        // Judging a file must leave its content as it was.
        EXPECT_EQ(ReadFile(dir / c.name), c.bytes);
        EXPECT_EQ(FreeDosHandles(target), 15) << "the file was left open";
    }
}

TEST(SelfExtractorVerdict, WhatCannotBeReadIsJudgedNegativeWithoutAMessageOfItsOwn) {
    ShortTempDir dir;
    std::filesystem::create_directory(dir / "FOLDER.EXE");
    // This file is not judged. It serves the handle count below, as the names in the loop lead to
    // no file that could be opened.
    WriteFile(dir / "KEPT.EXE", "MZ");
    // A name that isn't there, a directory, and a path through a directory that isn't there.
    for (const char* name : {"MISSING.EXE", "FOLDER.EXE", "NODIR\\X.EXE"}) {
        SCOPED_TRACE(name);
        PrepareRun({});
        const ByteString target = dir.DosPath() + "\\" + name;
        EXPECT_FALSE(TestSelfExtractor(target, 7));
        // The rows around the verdict are compared too, so an extra message next to it would fail
        // the test.
        EXPECT_EQ(Rows(22, 25), (std::vector<ByteString>{"", target + Negative, "", ""}));
        EXPECT_EQ(BellsRung(), 0);
        EXPECT_EQ(FreeDosHandles(dir.DosPath() + "\\KEPT.EXE"), 15) << "a handle was left open";
    }
}

} // namespace
} // namespace korvane
