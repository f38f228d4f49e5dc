// For tests of the Windows host: whether listings give the DOS view the volume's own 8.3 names.
// They do; tests turn it off to see the view name a volume that keeps none (NTFS with short
// names switched off, ReFS, many network shares).
#pragma once

namespace korvane {

void HostTakeVolumeShortNames(bool taken);

} // namespace korvane
