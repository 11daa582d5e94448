#include "trackreader/TrackFileSupport.h"

#include "core/CNumbers.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace MapTrack {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

std::string TrackFileSupport::baseName(const std::string& path)
{
    const std::string::size_type slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool TrackFileSupport::hasSuffix(const std::string& path, const char* suffix)
{
    const size_t length = std::strlen(suffix);
    if (path.size() < length) {
        return false;
    }
    const size_t offset = path.size() - length;
    for (size_t i = 0; i < length; ++i) {
        if (std::tolower(static_cast<unsigned char>(path[offset + i])) != static_cast<unsigned char>(suffix[i])) {
            return false;
        }
    }
    return true;
}

bool TrackFileSupport::nameIs(const char* name, const char* lowerName)
{
    for (; *lowerName; ++name, ++lowerName) {
        char c = *name;
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != *lowerName) {
            return false;
        }
    }
    return *name == '\0';
}

bool TrackFileSupport::parseCoordinate(const char* text, double limit, double& value)
{
    if (!text) {
        return false;
    }
    return parseCoordinate(text, text + std::strlen(text), limit, value);
}

bool TrackFileSupport::parseCoordinate(const char* begin, const char* end, double limit, double& value)
{
    while (begin < end && isSpace(*begin)) {
        ++begin;
    }
    while (end > begin && isSpace(end[-1])) {
        --end;
    }
    if (begin == end) {
        return false;
    }
    // strtod needs a terminated text; coordinates are short.
    char buffer[64];
    const size_t length = static_cast<size_t>(end - begin);
    if (length >= sizeof(buffer)) {
        return false;
    }
    std::memcpy(buffer, begin, length);
    buffer[length] = '\0';
    char* stop = nullptr;
    const double parsed = MapCore::CNumbers::strtod(buffer, &stop);
    if (stop != buffer + length || !std::isfinite(parsed) || parsed < -limit || parsed > limit) {
        return false;
    }
    value = parsed;
    return true;
}

bool TrackFileSupport::parseFloat(const std::string& text, float& value)
{
    double parsed = 0.0;
    if (!parseCoordinate(text.data(), text.data() + text.size(), std::numeric_limits<float>::max(), parsed)) {
        return false;
    }
    value = static_cast<float>(parsed);
    return true;
}

void TrackFileSupport::appendEscaped(std::string& out, const std::string& text)
{
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') {
                break;
            }
            out += c;
        }
    }
}

void TrackFileSupport::appendTextElement(std::string& out, const char* element, const std::string& text)
{
    if (!text.empty()) {
        out += '<';
        out += element;
        out += '>';
        appendEscaped(out, text);
        out += "</";
        out += element;
        out += ">\n";
    }
}

bool TrackFileSupport::isWritablePosition(double latitude, double longitude)
{
    return std::isfinite(latitude) && std::isfinite(longitude) && latitude >= -90.0 && latitude <= 90.0
        && longitude >= -180.0 && longitude <= 180.0;
}

TrackFileSupport::ParserPtr TrackFileSupport::createParser(void* handler, XML_StartElementHandler start,
                                                           XML_EndElementHandler end, XML_CharacterDataHandler text)
{
    ParserPtr parser(XML_ParserCreate(nullptr));
    if (parser) {
        XML_SetUserData(parser.get(), handler);
        XML_SetStartElementHandler(parser.get(), start);
        XML_SetEndElementHandler(parser.get(), end);
        XML_SetCharacterDataHandler(parser.get(), text);
    }
    return parser;
}

TrackFileSupport::ParseResult TrackFileSupport::parseFile(FILE* file, XML_Parser parser)
{
    std::vector<char> buffer(kReadChunkSize);
    for (;;) {
        const size_t got = std::fread(buffer.data(), 1, buffer.size(), file);
        if (std::ferror(file)) {
            return ParseResult::ReadError;
        }
        const bool last = got < buffer.size() && std::feof(file);
        if (XML_Parse(parser, buffer.data(), static_cast<int>(got), last ? 1 : 0) == XML_STATUS_ERROR) {
            return ParseResult::ParseError;
        }
        if (last) {
            return ParseResult::Ok;
        }
    }
}

bool TrackFileSupport::writeFile(const std::string& path, const std::string& content)
{
    FilePtr file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        return false;
    }
    const bool written = std::fwrite(content.data(), 1, content.size(), file.get()) == content.size();
    FILE* raw = file.release();
    const bool closed = std::fclose(raw) == 0;
    return written && closed;
}

} // namespace MapTrack
