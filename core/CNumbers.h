#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

namespace MapCore {

// Number parsing and printing that always uses the C locale (full stop as the decimal
// mark), whatever locale the user runs the program in. Parsing keeps the C functions'
// rules: leading blanks are skipped, a sign is allowed, reading stops at the first
// character that does not fit.
class CNumbers {
public:
    static double strtod(const char* text, char** end = nullptr);
    static float strtof(const char* text, char** end = nullptr);
    static long strtol(const char* text, char** end = nullptr, int base = 10);
    static long long strtoll(const char* text, char** end = nullptr, int base = 10);
    static unsigned long strtoul(const char* text, char** end = nullptr, int base = 10);

    // atof/atoi equivalents: the number at the start of the text, 0 when there is none.
    static double toDouble(const std::string& text) { return strtod(text.c_str()); }
    static int toInt(const std::string& text) { return static_cast<int>(strtol(text.c_str())); }

    // printf-style formatting in the C locale.
    static std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
    static std::string vformat(const char* fmt, va_list args);

    // The number with a comma between groups of three digits, as a user reads it in a
    // message.
    static std::string groupedDigits(uint64_t number);
};

} // namespace MapCore
