/*
 * Converts between seconds since the epoch and time texts without using the process's zone or
 * locale. The ISO 8601 parser walks the text with small digit readers, checks the fields and hands
 * them to timegm. Formatting and HTTP parsing use strftime_l and strptime_l with one shared C
 * locale. _mkgmtime counts days itself. Only getTimeInMS reads a clock, the monotonic one.
 */
#include "core/TimeUtilities.h"

#include <cstring>
#include <locale.h>
#include <time.h>

namespace {

locale_t cLocale()
{
    // Created on first use and shared by every later call; it is never freed.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Reads exactly `count` digits.
bool readDigits(const char*& p, int count, int& value)
{
    value = 0;
    for (int i = 0; i < count; ++i) {
        if (!isDigit(p[i])) {
            return false;
        }
        value = value * 10 + (p[i] - '0');
    }
    // The pointer moves only on success, so a failed read leaves the caller where it was.
    p += count;
    return true;
}

bool isLeapYear(int64_t year)
{
    // E.g. 1900 is not a leap year but 2000 is.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be 1 to 12; the caller checks that first.
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

// Reads "+HH:MM", "+HHMM" or "+HH" (or with "-") into seconds east of UTC.
bool readZoneOffset(const char* p, int64_t& offsetSeconds)
{
    const int sign = *p == '-' ? -1 : 1;
    // Only called with p on '+' or '-', so the sign character is always skipped.
    ++p;
    int hours = 0;
    int minutes = 0;
    if (!readDigits(p, 2, hours)) {
        return false;
    }
    if (*p == ':') {
        ++p;
        if (!readDigits(p, 2, minutes)) {
            return false;
        }
    } else if (isDigit(*p)) {
        if (!readDigits(p, 2, minutes)) {
            return false;
        }
    }
    if (hours > 23 || minutes > 59) {
        return false;
    }
    // E.g. "-03:30" gives -(3*3600 + 30*60) = -12600.
    offsetSeconds = sign * (hours * 3600 + minutes * 60);
    return true;
}

} // namespace

int64_t TimeUtilities::getTimeInMS()
{
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

int64_t TimeUtilities::getTimeStampForStandardTimeString(const char* text)
{
    if (!text) {
        return 0;
    }
    const char* p = text;
    while (isSpace(*p)) {
        ++p;
    }
    int year = 0;
    int month = 0;
    int day = 0;
    if (!readDigits(p, 4, year) || *p++ != '-' || !readDigits(p, 2, month) || *p++ != '-'
        || !readDigits(p, 2, day)) {
        return 0;
    }
    // E.g. 2023-02-29 gives 0, because 2023 is not a leap year.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) {
        return 0;
    }
    int hour = 0;
    int minute = 0;
    int second = 0;
    int64_t offsetSeconds = 0;
    // A space counts as the date/time separator only before a digit. Otherwise, a date alone may
    // be followed by nothing but white space.
    if (*p == 'T' || *p == 't' || (*p == ' ' && isDigit(p[1]))) {
        ++p;
        if (!readDigits(p, 2, hour) || *p++ != ':' || !readDigits(p, 2, minute)) {
            return 0;
        }
        if (*p == ':') {
            ++p;
            if (!readDigits(p, 2, second)) {
                return 0;
            }
        }
        // 24:00:00 is the end of the day; a leap second 60 is folded into the next minute.
        if (hour > 24 || minute > 59 || second > 60 || (hour == 24 && (minute || second))) {
            return 0;
        }
        // Fraction digits are skipped, not rounded.
        if ((*p == '.' || *p == ',') && isDigit(p[1])) {
            ++p;
            while (isDigit(*p)) {
                ++p;
            }
        }
        if ((*p == '+' || *p == '-') && !readZoneOffset(p, offsetSeconds)) {
            // A malformed offset is dropped, and the time is then read as UTC.
            offsetSeconds = 0;
        }
    } else {
        while (isSpace(*p)) {
            ++p;
        }
        if (*p != '\0') {
            return 0;
        }
    }

    struct tm fields;
    // Zeroed so that tm_isdst and the other fields are zero; timegm carries hour 24 and second 60
    // into the next day or minute.
    std::memset(&fields, 0, sizeof(fields));
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    // Four-digit years always fit a 64-bit time_t, so timegm cannot fail here.
    const time_t utc = timegm(&fields);
    // The offset is east of UTC, so 12:20:30+02:00 gives 12:20:30 minus 7200 seconds, which is
    // 10:20:30 UTC.
    return static_cast<int64_t>(utc) - offsetSeconds;
}

std::string TimeUtilities::convertTimeStampToStandardTimeString(int64_t seconds)
{
    return FormatW3CTime(seconds);
}

int64_t TimeUtilities::_mkgmtime(const struct tm* time)
{
    if (!time) {
        return -1;
    }
    static const int64_t daysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    int64_t year = 1900 + static_cast<int64_t>(time->tm_year);
    int64_t month = time->tm_mon;
    // Months outside 0 to 11 carry into the year: 14 becomes month 2 of the next year, and -1
    // becomes month 11 of the year before.
    year += month / 12;
    month %= 12;
    if (month < 0) {
        month += 12;
        --year;
    }
    // Leap days in the years before `y` (proleptic Gregorian, floor division).
    const auto leapDaysBefore = [](int64_t y) {
        // Rounds toward negative infinity, e.g. floorDiv(-1, 4) is -1 rather than 0, so years
        // before 1 AD count correctly.
        const auto floorDiv = [](int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); };
        return floorDiv(y - 1, 4) - floorDiv(y - 1, 100) + floorDiv(y - 1, 400);
    };
    // E.g. 2000-03-01: 365*30 + (484 - 477) = 10957 days to 2000-01-01, plus 59 days for January
    // and February, plus 1 leap day, plus 0 gives 11017.
    int64_t days = 365 * (year - 1970) + leapDaysBefore(year) - leapDaysBefore(1970)
        + daysBeforeMonth[month] + (month >= 2 && isLeapYear(year) ? 1 : 0) + time->tm_mday - 1;
    const int64_t seconds = days * 86400 + static_cast<int64_t>(time->tm_hour) * 3600
        + static_cast<int64_t>(time->tm_min) * 60 + time->tm_sec;
    return seconds < 0 ? -1 : seconds;
}

bool TimeUtilities::ParseRfcTime(const char* text, struct tm* time)
{
    if (!text || !time) {
        return false;
    }
    // Fields that no pattern sets stay zero.
    std::memset(time, 0, sizeof(*time));
    static const char* const patterns[] = {
        "%a, %e %b %Y %H:%M:%S", // Sun, 06 Nov 1994 08:49:37 GMT
        "%a, %e-%b-%y %H:%M:%S", // Sunday, 06-Nov-94 08:49:37 GMT
        "%a %b %e %H:%M:%S %Y",  // Sun Nov  6 08:49:37 1994
    };
    for (const char* pattern : patterns) {
        // Patterns are tried in order. A match only needs to cover a prefix, so a trailing "GMT"
        // is left unread.
        if (strptime_l(text, pattern, time, cLocale()) != nullptr) {
            return true;
        }
    }
    return false;
}

std::string TimeUtilities::FormatW3CTime(const int64_t& seconds)
{
    const time_t value = static_cast<time_t>(seconds);
    struct tm fields;
    std::memset(&fields, 0, sizeof(fields));
    // A time that gmtime_r cannot represent gives an empty text.
    if (!gmtime_r(&value, &fields)) {
        return std::string();
    }
    char buffer[80];
    const size_t length = strftime_l(buffer, sizeof(buffer), "%Y-%m-%dT%H:%M:%SZ", &fields, cLocale());
    return std::string(buffer, length);
}

std::string TimeUtilities::FormatHttpDate(int64_t seconds)
{
    const time_t value = static_cast<time_t>(seconds);
    struct tm fields;
    std::memset(&fields, 0, sizeof(fields));
    if (!gmtime_r(&value, &fields)) {
        return std::string();
    }
    char buffer[256];
    const size_t length = strftime_l(buffer, sizeof(buffer), "%a, %d %b %Y %H:%M:%S GMT", &fields, cLocale());
    return std::string(buffer, length);
}
