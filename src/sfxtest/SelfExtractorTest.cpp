#include "sfxtest/SelfExtractorTest.h"

#include "console/Console.h"
#include "dos/Files.h"
#include "support/Text.h"

namespace korvane {

namespace {

constexpr int ProbeLength = 512;
constexpr int AccessReadOnly = 0;
constexpr int SharingDenyNone = 4;

// The first bytes of the file over a probe of blanks: a missing or short file leaves blanks,
// which match none of the marks.
ByteString ReadProbe(const ByteString& path) {
    std::int16_t handle = OpenFile(path, AccessReadOnly, SharingDenyNone);
    ByteString probe = Spaces(ProbeLength);
    ReadBlock(handle, probe);
    CloseFile(handle);
    return probe;
}

bool LooksSelfExtracting(const ByteString& probe) {
    bool zipMark = InstrWild(1, probe, "PKWARE") > 0;
    // A compressed executable carries the other mark and is no archive.
    bool compressorMark = InstrWild(1, probe, "PKLITE") > 0;
    return zipMark && !compressorMark && LeftOf(probe, 2) == "MZ";
}

} // namespace

bool TestSelfExtractor(const ByteString& targetFile, int colour) {
    const bool selfExtracting = LooksSelfExtracting(ReadProbe(targetFile));
    EmitLine(targetFile + (selfExtracting ? " IS likely a Self-Exracting ZIP file."
                                          : " is probably NOT a Self-Exracting ZIP file."),
             1, colour);
    return selfExtracting;
}

} // namespace korvane
