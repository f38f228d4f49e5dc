// The archive entry reader: walks the entry headers of one archive, in whichever layout of its
// table reads it, from its first header on, and makes each selected entry's date and time current
// in turn. It reads no entry data.
#pragma once

#include "support/ByteString.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace korvane {

// A name or a mask in fixed 8.3 places: base 0-7, "." at 8, extension 9-11.
using MatchForm = std::array<std::uint8_t, 12>;

// The walk forms entry names in place, without copying them.
MatchForm MakeMatchForm(std::string_view text, bool isMask);
bool MaskMatches(const MatchForm& mask, const MatchForm& name);

// 0: the first selected entry is current; -1: no entry; positive: the error number of an open
// that failed, or of a first read that failed (the archive is then open until ArchiveClose).
std::int16_t ArchiveOpen(const ByteString& name, const ByteString& mask);
// 0: the next selected entry is current; -1: there is none.
std::int16_t ArchiveNext();
void ArchiveClose();
void EntryDate(std::int16_t& month, std::int16_t& day, std::int16_t& year);
void EntryTime(std::int16_t& hour, std::int16_t& minute, std::int16_t& second);

// Puts the reader in its initial state: closed, and no entry current (its fields read as zeros).
void ResetArchiveReader();

} // namespace korvane
