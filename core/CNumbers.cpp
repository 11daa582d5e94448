/*
 * Runs the C library's number parsing and printf-style formatting in the C locale. The parsers
 * pass one shared C locale object to the _l variants. Formatting switches the calling thread's
 * locale for the call and then restores it.
 */
#include "core/CNumbers.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <locale.h>
#include <vector>

namespace MapCore {

namespace {

locale_t cLocale()
{
    // Created once, thread-safely, and kept for the life of the process.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// Switches the calling thread to the C locale for the lifetime of the object.
class ScopedCLocale {
public:
    // uselocale returns the thread's previous locale, which the destructor puts back even on the
    // early returns below.
    ScopedCLocale() : m_previous(uselocale(cLocale())) {}
    ~ScopedCLocale() { uselocale(m_previous); }
    ScopedCLocale(const ScopedCLocale&) = delete;
    ScopedCLocale& operator=(const ScopedCLocale&) = delete;

private:
    locale_t m_previous;
};

} // namespace

double CNumbers::strtod(const char* text, char** end)
{
    return strtod_l(text, end, cLocale());
}

float CNumbers::strtof(const char* text, char** end)
{
    return strtof_l(text, end, cLocale());
}

long CNumbers::strtol(const char* text, char** end, int base)
{
    return strtol_l(text, end, base, cLocale());
}

long long CNumbers::strtoll(const char* text, char** end, int base)
{
    return strtoll_l(text, end, base, cLocale());
}

unsigned long CNumbers::strtoul(const char* text, char** end, int base)
{
    return strtoul_l(text, end, base, cLocale());
}

std::string CNumbers::vformat(const char* fmt, va_list args)
{
    ScopedCLocale scope;
    char buffer[256];
    va_list copy;
    // The first vsnprintf consumes its va_list, so it works on a copy and the original args stay
    // usable for the second pass.
    va_copy(copy, args);
    const int needed = std::vsnprintf(buffer, sizeof buffer, fmt, copy);
    va_end(copy);
    if (needed < 0) {
        return std::string();
    }
    if (static_cast<size_t>(needed) < sizeof buffer) {
        return std::string(buffer, static_cast<size_t>(needed));
    }
    // Example: 300 characters of output do not fit the 256-byte buffer, so 301 bytes are allocated
    // and the text is formatted again.
    std::vector<char> large(static_cast<size_t>(needed) + 1);
    std::vsnprintf(large.data(), large.size(), fmt, args);
    return std::string(large.data(), static_cast<size_t>(needed));
}

std::string CNumbers::format(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string result = vformat(fmt, args);
    va_end(args);
    return result;
}

std::string CNumbers::groupedDigits(uint64_t number)
{
    const std::string digits = std::to_string(number);
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before each digit that has a multiple of three digits after it: 1234567
        // gives 1,234,567, while 100 gets none.
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            grouped += ',';
        }
        grouped += digits[i];
    }
    return grouped;
}

} // namespace MapCore
