// The rules by which a time text and a date text become stamp fields. Pure: no file and no
// clock is touched here.
#pragma once

#include "support/DosCalendar.h"
#include "redate/FileStamp.h"
#include "support/ByteString.h"

#include <cstddef>
#include <cstdint>

namespace korvane {

// Reads one number at 0-based position pos, after any blanks and TABs. False when no digit
// stands there. On success pos is at the character after the number; digits wrap modulo 65536.
bool ReadNumber(const ByteString& text, std::size_t& pos, std::uint16_t& value);

// Both texts are read from their first 64 characters, ended early by a NUL.

// Hours, then optional minutes and seconds, each after ":" or "."; anything after the seconds
// is ignored. False when the text is refused.
bool ReadTimeText(const ByteString& text, DosTimeParts& time);

// Exactly three numbers joined by "/", "-" or ".", in the given order; two-digit years mean
// 1980 to 1999. False when the text is refused.
bool ReadDateText(const ByteString& text, DateOrder order, DosDateParts& date);

// Whether a stamp can hold the date: a year from 1980 to 2099, and a day its month has.
bool IsStampDate(int year, int month, int day);

// The order a host gives by its major version and its country's date-format code.
DateOrder DateOrderOfHost(std::uint8_t majorVersion, std::uint8_t dateFormatCode);

} // namespace korvane
