#include "run/CommandTail.h"

#include "dos/DosArguments.h"
#include "host/Process.h"
#include "support/Text.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace korvane {

bool MayNameAFile(const ByteString& argument) {
    const ByteString form = LTrim(RTrim(DosFormOfArgument(argument)));
    return !form.empty() && form[0] != '/';
}

ByteString CommandTail() {
    const std::vector<ByteString>& arguments = HostArguments();
    const bool several = std::count_if(arguments.begin(), arguments.end(), MayNameAFile) >= 2;
    ByteString tail;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0) {
            tail += ' ';
        }
        ByteString dosPath;
        const bool entry =
            several && DosPathOfHostEntry(arguments[i], dosPath) != HostEntryNamed::Nothing;
        tail += entry ? dosPath : DosFormOfArgument(arguments[i]);
    }
    std::size_t first = tail.find_first_not_of(" \t");
    return first == ByteString::npos ? ByteString() : tail.substr(first);
}

} // namespace korvane
