#pragma once

namespace agg {
namespace svg {

// Splits SVG path data (and the number lists of "points" and "viewBox") into command
// letters and numbers. The tokenizer only points into the caller's text, which must
// outlive the parse.
class path_tokenizer {
public:
    path_tokenizer();

    // Starts reading at text; the last number and the last command become 0.
    void set_path_str(const char* text);

    // Reads the next token: a command letter, optionally followed by a number, or a lone
    // number. False at the end of the text (or when no text is set). Throws on a character
    // that can not start a token and on a number that does not parse.
    bool next();

    // Reads the next number of the command cmd; throws when the text ends or when a new
    // command letter (or no number) comes instead.
    double next(char cmd);

    // Reads the number at the current position (SVG number syntax, C locale) and moves past
    // it; throws when no number starts there or when it does not fit in a double.
    bool parse_number();

    double last_number() const { return m_last_number; }
    char last_command() const { return m_last_command; }
    // What the last call of next() consumed: a command letter, a number, or both.
    bool command_read() const { return m_command_read; }
    bool number_read() const { return m_number_read; }

    // Scans one SVG number (sign, digits, fraction, exponent) at text. Returns the end of
    // the number and stores its value, or returns nullptr when no number starts at text.
    // The value may be infinite when the number overflows a double.
    static const char* scan_number(const char* text, double& value);

    static const char s_commands[];
    static const char s_numeric[];
    static const char s_separators[];

private:
    static void init_char_mask(unsigned char* mask, const char* chars);
    static bool contains(const unsigned char* mask, unsigned char c)
    {
        return (mask[c >> 3] & (1u << (c & 7))) != 0;
    }
    bool is_command(char c) const { return contains(m_commands_mask, static_cast<unsigned char>(c)); }
    bool is_numeric(char c) const { return contains(m_numeric_mask, static_cast<unsigned char>(c)); }
    bool is_separator(char c) const
    {
        return contains(m_separators_mask, static_cast<unsigned char>(c));
    }

    unsigned char m_commands_mask[256 / 8];
    unsigned char m_numeric_mask[256 / 8];
    unsigned char m_separators_mask[256 / 8];

    const char* m_path = nullptr;
    double m_last_number = 0.0;
    char m_last_command = 0;
    bool m_command_read = false;
    bool m_number_read = false;
};

} // namespace svg
} // namespace agg
