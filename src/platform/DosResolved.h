// DOS paths resolved to the entries they name. A wildcard run resolves each match's path three
// times over (the existence check, the walk's open, the stamp's open): the last path resolved
// from a drive's root is kept, for as long as no listing is read anew.
#pragma once

#include "platform/DosView.h"
#include "support/ByteString.h"

#include <cstdint>

namespace korvane {

// LocateDosPath, then FindEntry for the last component, unless it is empty, or it is a search
// pattern's and holds a wildcard. Gives 0 or the error of LocateDosPath; index is the entry's,
// or -1 when none has that name.
std::int16_t ResolveDosPath(const ByteString& path, bool isPattern, DosLocation& location,
                            long& index);

void ResetResolvedPaths();

} // namespace korvane
