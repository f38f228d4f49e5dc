// Redating one archive: the newest entry's date and time become the archive file's stamp.
#pragma once

#include "support/ByteString.h"

#include <cstdint>

namespace korvane {

// Redates the archive that targetFile reaches from the current directory, its lines in colour
// showing it as shownFile, whose last "\" stands at slashPos (the report's name column follows
// it); fileSpec is what is shown when there is no such file.
void RedateArchive(const ByteString& targetFile, const ByteString& shownFile, std::int16_t slashPos,
                   const ByteString& fileSpec, int colour);
void ReportNotFound(const ByteString& fileSpec, int colour);

} // namespace korvane
