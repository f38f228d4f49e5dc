// Redating one archive: the newest entry's date and time become the archive file's stamp.
#pragma once

#include "support/ByteString.h"

#include <cstdint>

namespace korvane {

// Redates the archive at targetFile, its report line in colour; slashPos is where the last "\"
// stands in it (the report's name column follows it), and fileSpec is what is shown when there
// is no such file.
void RedateArchive(const ByteString& targetFile, std::int16_t slashPos, const ByteString& fileSpec,
                   int colour);
// Redates the archive that openName reaches from the current directory, every line showing it as
// shownName, whose last "\" stands at slashPos.
void RedateArchiveAs(const ByteString& openName, const ByteString& shownName, std::int16_t slashPos,
                     int colour);
void ReportNotFound(const ByteString& fileSpec, int colour);

} // namespace korvane
