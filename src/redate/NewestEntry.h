// Choosing an archive's newest entry by date and then time, and the texts its stamp is handed
// over and reported in. Pure: the walk itself is the redater's.
#pragma once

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

// Offers an entry with its fields as stored; it is kept when strictly newer, so on a full tie
// the earlier one stays.
void OfferEntry(NewestEntry& newest, std::int16_t month, std::int16_t day, std::int16_t year,
                std::int16_t hour, std::int16_t minute, std::int16_t second);

bool AnyEntrySelected(const NewestEntry& newest);

// "MM-DD-YY" and "HH:MM:SS", as the report line shows them.
ByteString ReportDateText(const NewestEntry& newest);
ByteString ReportTimeText(const NewestEntry& newest);

// The date as the stamping step reads it month first: "MM-DD-YYYY", the year in full, so that
// 2000 to 2099 read as themselves.
ByteString StampDateText(const NewestEntry& newest);

// "Stamped ", the directory part and the name cut or filled to 14 columns, then the texts.
ByteString StampedLine(const ByteString& targetFile, int slashPos, const ByteString& dateText,
                       const ByteString& timeText);

} // namespace korvane
