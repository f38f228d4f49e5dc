// Choosing an archive's newest entry by date and then time, and the texts its stamp is handed
// over and reported in. Pure: the walk itself is the redater's.
#pragma once

#include "redate/FileStamp.h"
#include "support/ByteString.h"

#include <cstdint>

namespace korvane {

struct NewestEntry {
    std::int32_t NewestDate = 0; // year * 10000 + month * 100 + day; 0 before any entry
    std::int32_t NewestTime = 0; // hour * 10000 + minute * 100 + second
    std::int16_t StampYear = 0;  // 1980 to 2099, or 80 for a year outside them
    std::int16_t StampMonth = 0;
    std::int16_t StampDay = 0;
    std::int16_t StampHour = 0;
    std::int16_t StampMinute = 0;
    std::int16_t StampSecond = 0;
};

// Brings stored date fields into range, each on its own: month and day to 1, year to 80. The
// day is not held against the month's length.
void WindowEntryDate(std::int16_t& month, std::int16_t& day, std::int16_t& year);

// An entry dated below the newest so far cannot win, whatever its time. The fields are as
// stored; they are windowed here.
bool MayBeNewest(const NewestEntry& newest, std::int16_t month, std::int16_t day,
                 std::int16_t year);

// Offers an entry with its fields as stored; it is kept when strictly newer, so on a full tie
// the earlier one stays.
void OfferEntry(NewestEntry& newest, std::int16_t month, std::int16_t day, std::int16_t year,
                std::int16_t hour, std::int16_t minute, std::int16_t second);

bool AnyEntrySelected(const NewestEntry& newest);

// "MM-DD-YY" and "HH:MM:SS", as the report line shows them.
ByteString ReportDateText(const NewestEntry& newest);
ByteString ReportTimeText(const NewestEntry& newest);

// The date as the stamping step reads it on a host of the given order, with a four-digit year.
ByteString StampDateText(const NewestEntry& newest, DateOrder order);

// "Stamped ", the directory part and the name cut or filled to 14 columns, then the texts.
// PutStampedLine makes it in a text that keeps its room from one archive to the next.
void PutStampedLine(ByteString& line, const ByteString& targetFile, int slashPos,
                    const ByteString& dateText, const ByteString& timeText);
ByteString StampedLine(const ByteString& targetFile, int slashPos, const ByteString& dateText,
                       const ByteString& timeText);

} // namespace korvane
