/*
 * Tests the TimeUtilities conversions between text and UTC seconds. They cover parsing standard
 * time text, writing seconds back as text, times beyond the 32-bit range, _mkgmtime carrying
 * out-of-range fields, the three HTTP date forms, and the millisecond clock. The ForeignTimeZone
 * fixture sets TZ before each test and restores it afterwards, so any conversion that slips into
 * local time gives results hours off.
 */
#include "core/TimeUtilities.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// Runs a test body in a time zone far from UTC with daylight saving, so that any
// dependence on local time shows.
class ForeignTimeZone : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The pointer from getenv may be overwritten by the later setenv, so the value is copied
        // into m_previous before TZ changes.
        const char* previous = std::getenv("TZ");
        // Keeping "was set" apart from the text lets TearDown tell an unset TZ from one set to an
        // empty string and restore either exactly.
        m_hadPrevious = previous != nullptr;
        m_previous = previous ? previous : "";
        setenv("TZ", "America/St_Johns", 1); // UTC-03:30 / -02:30 in summer
        // tzset makes the C library read TZ again; without it local-time calls could keep using
        // the zone from before the change.
        tzset();
    }
    void TearDown() override
    {
        if (m_hadPrevious) {
            setenv("TZ", m_previous.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        // Runs after TZ is restored or removed, so later tests see the original zone again.
        tzset();
    }
    bool m_hadPrevious = false;
    std::string m_previous;
};

struct TimeCase {
    const char* text;
    int64_t seconds;
};

// Each text with the UTC seconds expected from it; 0 marks unparsable text, which makes a failure
// look the same as the epoch itself. Offsets are subtracted: "12:20:30+02:00" gives 10:20:30 UTC,
// and "2000-01-01T00:30:00+01:00" gives 1999-12-31T23:30, that is 946684800 - 1800 = 946683000. A
// date alone gives midnight: 1398939630 - 37230 = 1398902400.
const TimeCase kTimeCases[] = {
    {"1970-01-01T00:00:00Z", 0},
    {"2000-01-01T00:00:00Z", 946684800},
    {"2014-05-01T10:20:30Z", 1398939630},          // summer
    {"2014-05-01T10:20:30.500Z", 1398939630},      // fraction dropped
    {"2014-05-01T10:20:30,999Z", 1398939630},
    {"2014-05-01T12:20:30+02:00", 1398939630},     // offsets are east of UTC
    {"2014-05-01T08:20:30-02:00", 1398939630},
    {"2014-05-01T11:35:30.123+01:15", 1398939630},
    {"2014-05-01T11:35:30+0115", 1398939630},
    {"2014-05-01T12:20:30+02", 1398939630},
    {"2000-01-01T00:30:00+01:00", 946683000},      // crosses into the year before
    {"2014-05-01T10:20:30", 1398939630},           // no zone: UTC
    {"2014-05-01t10:20:30z", 1398939630},
    {"2014-05-01 10:20:30Z", 1398939630},
    {"  \n 2014-05-01T10:20:30Z \n", 1398939630},  // element text with white space
    {"2014-05-01T10:20Z", 1398939600},             // no seconds
    {"2014-05-01", 1398902400},                    // date alone: midnight
    {"2000-02-29T00:00:00Z", 951782400},
    {"2016-12-31T23:59:60Z", 1483228800},          // leap second
    {"2014-01-15T10:00:00Z", 1389780000},          // winter
    {"1969-12-31T23:59:59Z", -1},
    // unparsable: no time
    {"", 0},
    {"garbage", 0},
    {"2014-05", 0},
    {"2014-5-01T10:20:30Z", 0},
    {"2001-02-29T00:00:00Z", 0},
    {"2014-13-01T00:00:00Z", 0},
    {"2014-00-10T00:00:00Z", 0},
    {"2014-05-01T25:00:00Z", 0},
    {"2014-05-01T10:61:00Z", 0},
    {"2014-05-01T10:20:3", 0},
    {"2014-05-01X", 0},
    {"14-05-01T10:20:30Z", 0},
};

} // namespace

TEST_F(ForeignTimeZone, StandardTimeTextsGiveUtcSeconds)
{
    for (const TimeCase& c : kTimeCases) {
        std::string text = c.text;
        EXPECT_EQ(TimeUtilities::getTimeStampForStandardTimeString(text.c_str()), c.seconds) << '"' << c.text << '"';
    }
    // A null pointer is treated like unparsable text and gives 0.
    EXPECT_EQ(TimeUtilities::getTimeStampForStandardTimeString(nullptr), 0);
}

TEST_F(ForeignTimeZone, TimeTextsAreWrittenInUtcAndReadBack)
{
    EXPECT_EQ(TimeUtilities::convertTimeStampToStandardTimeString(0), "1970-01-01T00:00:00Z");
    EXPECT_EQ(TimeUtilities::convertTimeStampToStandardTimeString(946684800), "2000-01-01T00:00:00Z");
    EXPECT_EQ(TimeUtilities::convertTimeStampToStandardTimeString(1398939630), "2014-05-01T10:20:30Z");
    EXPECT_EQ(TimeUtilities::FormatW3CTime(1389780000), "2014-01-15T10:00:00Z");
    // Round trips through text, including a leap day (2000-02-29) and the last second of 2016
    // (1483228799, just before the leap second tested above).
    for (int64_t t : {int64_t(1), int64_t(951782400), int64_t(1483228799), int64_t(4102444800)}) {
        const std::string text = TimeUtilities::convertTimeStampToStandardTimeString(t);
        EXPECT_EQ(TimeUtilities::getTimeStampForStandardTimeString(text.c_str()), t) << text;
    }
}

// A 32-bit time_t ends in January 2038; the C library's conversions must get 64 bits
// on every target (32-bit x86 included), or later times come out wrong.
static_assert(sizeof(time_t) >= 8, "time_t must have 64 bits");

// Each case is parsed, written back as text and parsed again. 2147483648 is the first second that
// no longer fits a signed 32-bit count.
TEST_F(ForeignTimeZone, TimesAfter2038ConvertBothWays)
{
    const TimeCase cases[] = {
        {"2038-01-19T03:14:07Z", 2147483647LL}, // last second of a signed 32-bit count
        {"2038-01-19T03:14:08Z", 2147483648LL},
        {"2038-06-01T12:00:00+02:00", 2158999200LL},
        {"2100-01-01T00:00:00Z", 4102444800LL},
        {"2106-02-07T06:28:16Z", 4294967296LL}, // beyond unsigned 32 bits
        {"2400-02-29T12:00:00Z", 13574606400LL},
        {"9999-12-31T23:59:59Z", 253402300799LL},
    };
    for (const TimeCase& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(TimeUtilities::getTimeStampForStandardTimeString(text.c_str()), c.seconds) << c.text;
        const std::string written = TimeUtilities::convertTimeStampToStandardTimeString(c.seconds);
        EXPECT_EQ(TimeUtilities::getTimeStampForStandardTimeString(written.c_str()), c.seconds) << written;
    }
    EXPECT_EQ(TimeUtilities::convertTimeStampToStandardTimeString(2147483648LL), "2038-01-19T03:14:08Z");
    EXPECT_EQ(TimeUtilities::convertTimeStampToStandardTimeString(253402300799LL), "9999-12-31T23:59:59Z");
    EXPECT_EQ(TimeUtilities::FormatHttpDate(4102444800LL), "Fri, 01 Jan 2100 00:00:00 GMT");
}

TEST(TimeUtilities, MkgmtimeCarriesFieldsByTheGregorianCalendar)
{
    struct Case {
        int year, month, day, hour, minute, second;
        int64_t expected;
    };
    // Months are zero-based as in struct tm, and out-of-range fields carry over. Month 2, day 1 of
    // 2000 is March 1, one day after 2000-02-29: 951782400 + 86400 = 951868800. Likewise 86400
    // seconds on Jan 1 become Jan 2.
    const Case cases[] = {
        {2000, 2, 1, 0, 0, 0, 951868800},    // 2000-03-01: leap day of a 400-year counted
        {1970, 0, 1, 0, 0, 0, 0},
        {1969, 11, 31, 23, 59, 59, -1},      // before the epoch
        {1999, 12, 1, 0, 0, 0, 946684800},   // month 12 carries into the next year
        {2000, -1, 1, 0, 0, 0, 944006400},   // month -1 is December before
        {2100, 2, 1, 0, 0, 0, 4107542400},   // 2100 is no leap year
        {2000, 0, 1, 0, 0, 86400, 946771200}, // seconds carry
    };
    for (const Case& c : cases) {
        struct tm fields;
        // Zeroing also clears tm_isdst and the fields the cases do not set, so nothing left
        // undefined reaches _mkgmtime.
        std::memset(&fields, 0, sizeof(fields));
        fields.tm_year = c.year - 1900;
        fields.tm_mon = c.month;
        fields.tm_mday = c.day;
        fields.tm_hour = c.hour;
        fields.tm_min = c.minute;
        fields.tm_sec = c.second;
        EXPECT_EQ(TimeUtilities::_mkgmtime(&fields), c.expected) << c.year << "-" << c.month << "-" << c.day;
    }
}

TEST(TimeUtilities, HttpDatesInTheirThreeForms)
{
    // RFC 1123, RFC 850 with a two-digit year, and asctime layout must all give the same instant.
    for (const char* text : {"Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT",
                             "Sun Nov  6 08:49:37 1994"}) {
        struct tm fields;
        ASSERT_TRUE(TimeUtilities::ParseRfcTime(text, &fields)) << text;
        EXPECT_EQ(TimeUtilities::_mkgmtime(&fields), 784111777) << text;
    }
    struct tm fields;
    EXPECT_FALSE(TimeUtilities::ParseRfcTime("yesterday", &fields));
    EXPECT_EQ(TimeUtilities::FormatHttpDate(0), "Thu, 01 Jan 1970 00:00:00 GMT");
    EXPECT_EQ(TimeUtilities::FormatHttpDate(784111777), "Sun, 06 Nov 1994 08:49:37 GMT");
}

TEST(TimeUtilities, MillisecondClockNeverGoesBack)
{
    int64_t last = TimeUtilities::getTimeInMS();
    // ASSERT stops at the first step backwards, so a failing clock reports once rather than on
    // every later call.
    for (int i = 0; i < 1000; ++i) {
        const int64_t now = TimeUtilities::getTimeInMS();
        ASSERT_GE(now, last);
        last = now;
    }
}
