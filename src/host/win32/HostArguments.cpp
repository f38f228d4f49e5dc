// Host paths on Windows: none. The command tail is one text, handed over as DOS hands it, and
// every name in it is already a DOS name of the system's own drives; nothing is converted.
#include "host/HostArguments.h"

namespace korvane {

bool WrittenAsHostPath(const std::string&) {
    return false;
}

bool HostPathArgument(const std::string&, HostPath&) {
    return false;
}

bool HostEntryArgument(const std::string&, HostPath&, bool&) {
    return false;
}

} // namespace korvane
