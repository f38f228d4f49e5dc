// Judging from its first 512 bytes whether an executable is a self-extracting ZIP archive.
#pragma once

namespace korvane {

void TestSelfExtractor();

} // namespace korvane
