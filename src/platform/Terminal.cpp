#include "platform/Terminal.h"

namespace korvane {

// Placeholder until the terminal lands.
void TerminalStart() {}
void TerminalFinish() {}
void TerminalCaptureOutput(bool) {}
std::string TerminalCapturedText() { return {}; }

} // namespace korvane
