// Setting a file's last-write date and time from a time text and a date text as a person types
// them: empty keeps the present value, "*" takes the present moment, numbers give it.
#pragma once

#include "support/ByteString.h"

namespace korvane {

// Each order has the number of the host's date-format code for it.
enum class DateOrder { MonthDayYear = 0, DayMonthYear = 1, YearMonthDay = 2 };

// The host's order of the three numbers of a date text.
DateOrder HostDateOrder();

// True when the stamp was set; false when anything refused or failed, and the file then keeps
// the stamp it had. The date text is read in the given order, the host's unless a caller that
// wrote the text in an order of its own names it.
bool SetFileStamp(const ByteString& name, const ByteString& timeText, const ByteString& dateText,
                  DateOrder order = HostDateOrder());

} // namespace korvane
