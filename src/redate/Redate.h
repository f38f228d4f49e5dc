// Redating one archive: the newest entry's date and time become the archive file's stamp.
#pragma once

namespace korvane {

void RedateArchive();
void ReportNotFound();

} // namespace korvane
