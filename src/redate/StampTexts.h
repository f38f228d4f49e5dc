// The rules by which a time text and a date text become stamp fields, and their packing into
// the two words a file's stamp is kept in. Pure: no file and no clock is touched here.
#pragma once

#include "redate/FileStamp.h"
#include "support/ByteString.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace korvane {

// Texts are read from a working copy of at most this many characters.
inline constexpr std::size_t StampTextLimit = 64;

struct StampTime {
    std::uint16_t Hour = 0;
    std::uint16_t Minute = 0;
    std::uint16_t Second = 0;
};

struct StampDate {
    std::uint16_t Year = 1980; // four digits, 1980 to 2099
    std::uint16_t Month = 1;
    std::uint16_t Day = 1;
};

// The text as the rules read it: its first StampTextLimit characters, ended early by a NUL.
ByteString StampWorkingText(const ByteString& text);

// Reads one number at 0-based position pos, after any blanks and TABs. False when no digit
// stands there. On success pos is at the character after the number; digits wrap modulo 65536.
bool ReadNumber(const ByteString& text, std::size_t& pos, std::uint16_t& value);
bool ReadNumberIn(std::string_view text, std::size_t& pos, std::uint16_t& value);

// Hours, then optional minutes and seconds, each after ":" or "."; anything after the seconds
// is ignored. False when the text is refused.
bool ReadTimeText(const ByteString& text, StampTime& time);

// Exactly three numbers joined by "/", "-" or ".", in the given order; two-digit years mean
// 1980 to 1999. False when the text is refused.
bool ReadDateText(const ByteString& text, DateOrder order, StampDate& date);

std::uint8_t DaysInMonth(std::uint16_t month, std::uint16_t yearsSince1980);

// The order a host gives by its major version and its country's date-format code.
DateOrder DateOrderOfHost(std::uint8_t majorVersion, std::uint8_t dateFormatCode);

// Seconds are kept halved, so an odd second packs as the even second below it.
std::uint16_t PackDosTime(const StampTime& time);
std::uint16_t PackDosDate(const StampDate& date);

} // namespace korvane
