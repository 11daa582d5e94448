#pragma once

#include <cstdint>
#include <ctime>
#include <string>

// Clock and time-text helpers. All conversions work in UTC and never depend on the
// process's time zone or locale.
class TimeUtilities {
public:
    TimeUtilities() = default;

    // Milliseconds of the monotonic clock; only differences are meaningful.
    static int64_t getTimeInMS();

    // Seconds since the epoch of an ISO 8601 / GPX time such as 2014-05-01T10:20:30Z,
    // 2014-05-01T10:20:30.500Z or 2014-05-01T12:20:30+02:00 (the offset is applied, so
    // the last one is the same instant as the first). Fractions of a second are dropped;
    // a text without a zone counts as UTC; a date alone means its midnight. Surrounding
    // white space is ignored. Anything unparsable gives 0, which means "no time".
    static int64_t getTimeStampForStandardTimeString(const char* text);

    // The UTC text of the time, e.g. 2000-01-01T00:00:00Z.
    static std::string convertTimeStampToStandardTimeString(int64_t seconds);

    // Seconds since the epoch of a broken-down UTC time (year, month, day, hour, minute,
    // second; out-of-range values carry over). Times before the epoch give -1.
    static int64_t _mkgmtime(const struct tm* time);

    // Parses the three date formats of HTTP (RFC 1123, RFC 850, asctime) with English
    // names. The structure is cleared first. True when one of them matched.
    static bool ParseRfcTime(const char* text, struct tm* time);

    // 2000-01-01T00:00:00Z style text of the time.
    static std::string FormatW3CTime(const int64_t& seconds);

    // HTTP date text, e.g. Thu, 01 Jan 1970 00:00:00 GMT.
    static std::string FormatHttpDate(int64_t seconds);
};
