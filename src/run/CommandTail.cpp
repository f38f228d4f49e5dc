/*
 * Turns the host's arguments into one DOS command tail. Each argument is first read into a record;
 * the records are then joined, and the count of possible file names decides which text each one
 * gives.
 */
#include "run/CommandTail.h"

#include "host/Process.h"
#include "support/Text.h"

#include <algorithm>
#include <cstddef>

namespace korvane {

namespace {

// An argument that is neither blank nor an option, as the tail holds it: one that may name a
// file.
bool MayNameAFile(const ByteString& form) {
    const ByteString trimmed = LTrim(RTrim(form));
    return !trimmed.empty() && trimmed[0] != '/';
}

} // namespace

std::vector<ArgumentReading> ReadArguments() {
    std::vector<ArgumentReading> readings;
    for (const ByteString& argument : HostArguments()) {
        ArgumentReading reading;
        reading.named = ReadHostArgument(argument, reading.dosPath, reading.form);
        reading.mayNameAFile = MayNameAFile(reading.form);
        readings.push_back(std::move(reading));
    }
    return readings;
}

ByteString CommandTailOf(const std::vector<ArgumentReading>& readings) {
    const bool several =
        std::count_if(readings.begin(), readings.end(),
                      [](const ArgumentReading& reading) { return reading.mayNameAFile; }) >= 2;
    ByteString tail;
    for (std::size_t i = 0; i < readings.size(); ++i) {
        if (i > 0) {
            tail += ' ';
        }
        // For "a.zip /R" the count is 1, so both give their form; a second file name makes it 2.
        const bool entry = several && readings[i].named != HostEntryNamed::Nothing;
        tail += entry ? readings[i].dosPath : readings[i].form;
    }
    // An empty first argument leaves a leading blank; substr would throw on npos, so an all-blank
    // tail is answered apart.
    std::size_t first = tail.find_first_not_of(" \t");
    return first == ByteString::npos ? ByteString() : tail.substr(first);
}

} // namespace korvane
