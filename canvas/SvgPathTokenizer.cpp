/*
 * Splits path text into command letters and numbers, using three 256-bit character masks built
 * once in the constructor. set_path_str must come first. next() then skips separators and reads
 * either a letter (with the number right after it, if any) or a lone number through parse_number.
 * The result goes into the last-number and last-command fields and the two read flags, and
 * next(cmd) builds on next() to demand one more number of the current command.
 */
#include "canvas/SvgPathTokenizer.h"

#include "canvas/SvgException.h"
#include "core/CNumbers.h"

#include <cmath>
#include <cstring>
#include <string>

namespace agg {
namespace svg {

const char path_tokenizer::s_commands[] = "+-MmZzLlHhVvCcSsQqTtAaFfPp";
const char path_tokenizer::s_numeric[] = ".Ee0123456789";
const char path_tokenizer::s_separators[] = " ,\t\n\r";

path_tokenizer::path_tokenizer()
{
    init_char_mask(m_commands_mask, s_commands);
    init_char_mask(m_numeric_mask, s_numeric);
    init_char_mask(m_separators_mask, s_separators);
}

void path_tokenizer::init_char_mask(unsigned char* mask, const char* chars)
{
    // One bit for each of the 256 byte values; a ',' (44) lands in byte 5, bit 4.
    std::memset(mask, 0, 256 / 8);
    for (; *chars != '\0'; ++chars) {
        const unsigned c = static_cast<unsigned char>(*chars);
        mask[c >> 3] |= static_cast<unsigned char>(1u << (c & 7));
    }
}

void path_tokenizer::set_path_str(const char* text)
{
    // The text is not copied; with a null text next() returns false and parse_number throws.
    m_path = text;
    m_last_number = 0.0;
    m_last_command = 0;
    m_command_read = false;
    m_number_read = false;
}

static bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

const char* path_tokenizer::scan_number(const char* text, double& value)
{
    const char* p = text;
    if (*p == '+' || *p == '-') {
        ++p;
    }
    bool digits = false;
    while (isDigit(*p)) {
        ++p;
        digits = true;
    }
    if (*p == '.') {
        ++p;
        while (isDigit(*p)) {
            ++p;
            digits = true;
        }
    }
    // A lone sign or '.' is no number.
    if (!digits) {
        return nullptr;
    }
    // An exponent belongs to the number only when digits follow it ("1e" is 1 and "e").
    if (*p == 'e' || *p == 'E') {
        const char* e = p + 1;
        if (*e == '+' || *e == '-') {
            ++e;
        }
        if (isDigit(*e)) {
            while (isDigit(*e)) {
                ++e;
            }
            p = e;
        }
    }
    // Convert only the scanned characters, so that nothing else that strtod knows (hex
    // numbers, "inf", "nan") can come in.
    const std::string number(text, p);
    value = MapCore::CNumbers::strtod(number.c_str());
    return p;
}

bool path_tokenizer::parse_number()
{
    if (m_path == nullptr) {
        throw exception("path_tokenizer::parse_number : No path data");
    }
    double value = 0.0;
    const char* end = scan_number(m_path, value);
    if (end == nullptr) {
        // Without consuming the token the caller would read it again forever.
        throw exception("path_tokenizer::parse_number : Invalid number at '%.32s'", m_path);
    }
    // Overflow, such as "1e999", converts to infinity and is refused here.
    if (!std::isfinite(value)) {
        throw exception("path_tokenizer::parse_number : Number out of range at '%.32s'", m_path);
    }
    m_last_number = value;
    m_number_read = true;
    m_path = end;
    return true;
}

bool path_tokenizer::next()
{
    m_command_read = false;
    m_number_read = false;
    if (m_path == nullptr || *m_path == '\0') {
        return false;
    }
    // Anything that is neither a command, a number character nor a separator stops the parse.
    while (*m_path != '\0' && !is_command(*m_path) && !is_numeric(*m_path)) {
        if (!is_separator(*m_path)) {
            throw exception("path_tokenizer::next : Invalid Character %c", *m_path);
        }
        ++m_path;
    }
    if (*m_path == '\0') {
        return false;
    }
    // '+' and '-' are in the command mask only so that the loop above stops at them; here they go
    // on to parse_number as signs.
    if (is_command(*m_path) && *m_path != '+' && *m_path != '-') {
        m_last_command = *m_path++;
        m_command_read = true;
        while (*m_path != '\0' && is_separator(*m_path)) {
            ++m_path;
        }
        // A command without a number ("Z", or a letter right after the next one).
        if (*m_path == '\0' || (!is_numeric(*m_path) && *m_path != '+' && *m_path != '-')) {
            return true;
        }
    }
    // Either a lone number or the number right after a letter: for "M10,20" the first call reads M
    // and 10, the second reads 20 with M kept as the last command.
    return parse_number();
}

double path_tokenizer::next(char cmd)
{
    if (!next()) {
        throw exception("parse_path: Unexpected end of path");
    }
    // Only a number read without a letter passes, so the first number after a letter must be taken
    // through next().
    if (m_last_command != cmd || m_command_read || !m_number_read) {
        throw exception("parse_path: Command %c: bad or missing parameters", cmd);
    }
    return m_last_number;
}

} // namespace svg
} // namespace agg
