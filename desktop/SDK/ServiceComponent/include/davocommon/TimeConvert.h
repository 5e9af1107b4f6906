#pragma once
// Conversions between time texts.
#include <string>

#include "davocommon/davocommon_export.h"

namespace davo::util {

// Static functions only, reading the process's time zone settings.
class DAVOCOMMON_API TimeConvert {
public:
    // The local standard time (the daylight-saving hour taken off while it is in force) as
    // "YYYY-MM-DDThh:mm:ss", followed by GetCurrentTimeZone when withZone.
    static std::string FormatLocalTime2UTC(bool withZone);
    // True when daylight saving time is in force now; false also when that cannot be told.
    static bool IsCurTimeDST();
    // The offset of local standard time from UTC as "+hh:mm" or "-hh:mm".
    static std::string GetCurrentTimeZone();
    // "YYYY-MM-DDThh:mm:ss+hh:mm" moved by its designator to "YYYY-MM-DD hh:mm:ss" (carrying and borrowing
    // across days, months and years); the current UTC time for an empty text or one with a comma. Throws
    // std::runtime_error ("invalid conversion : str = <piece>") when a field is not a number.
    static std::string UTCTime2Time(const std::string& text);
    // "Sun, 06 Nov 1994 08:49:37 GMT" to "1994-11-06 08:49:37" (the time is not moved); the current UTC
    // time for an empty text or one without "GMT". An unknown month gives 00, a day or year that is not a
    // number gives 0 for both.
    static std::string GMTTime2Time(const std::string& text);
    // Days of the month (28 or 29 for February by the leap-year rule); 0 for a month outside 1 to 12.
    static int GetDaysOfYearMonth(int year, int month);
};

}  // namespace davo::util
