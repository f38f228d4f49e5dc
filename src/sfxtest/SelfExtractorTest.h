// Judging from its first 512 bytes whether an executable is a self-extracting ZIP archive.
#pragma once

#include "support/ByteString.h"

namespace korvane {

// Reports in colour whether the file at targetFile is likely a self-extracting ZIP archive, and
// gives that verdict.
bool TestSelfExtractor(const ByteString& targetFile, int colour);

} // namespace korvane
