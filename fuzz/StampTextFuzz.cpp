// Arbitrary bytes as a time text and as a date text under each date order: the rules must
// never read out of bounds, and whatever they accept must be a real moment.
#include "redate/StampTexts.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

using namespace korvane;

void Require(bool holds) {
    if (!holds) {
        __builtin_trap();
    }
}

void CheckTime(const ByteString& text) {
    DosTimeParts time;
    if (ReadTimeText(text, time)) {
        Require(time.Hour <= 23 && time.Minute <= 59 && time.Second <= 59);
        std::uint16_t packed = PackDosTime(time);
        Require(packed >> 11 == time.Hour && ((packed >> 5) & 63) == time.Minute);
    }
}

void CheckDate(const ByteString& text, DateOrder order) {
    DosDateParts date;
    if (ReadDateText(text, order, date)) {
        Require(date.Year >= 1980 && date.Year <= 2099);
        Require(date.Month >= 1 && date.Month <= 12);
        Require(date.Day >= 1 && date.Day <= DaysInMonth(date.Year, date.Month));
        std::uint16_t packed = PackDosDate(date);
        Require((packed >> 9) == date.Year - 1980 && ((packed >> 5) & 15) == date.Month &&
                (packed & 31) == date.Day);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ByteString text(reinterpret_cast<const char*>(data), size);
    CheckTime(text);
    for (DateOrder order :
         {DateOrder::MonthDayYear, DateOrder::DayMonthYear, DateOrder::YearMonthDay}) {
        CheckDate(text, order);
    }
    return 0;
}
