#include "trackreader/TrackFileSupport.h"

#include "core/CNumbers.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace MapTrack {

namespace {

bool isXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

const char kReplacementCharacter[] = "\xEF\xBF\xBD"; // U+FFFD

bool inRange(unsigned char c, unsigned char low, unsigned char high)
{
    return c >= low && c <= high;
}

// Length of the well-formed UTF-8 sequence of more than one byte that starts at `text`
// (at most `available` bytes); 0 when there is none, with `illFormed` set to the bytes
// of its maximal ill-formed part, which one replacement character stands for.
size_t multiByteLength(const unsigned char* text, size_t available, size_t& illFormed)
{
    const unsigned char lead = text[0];
    size_t length = 0;
    unsigned char secondLow = 0x80;
    unsigned char secondHigh = 0xBF;
    if (inRange(lead, 0xC2, 0xDF)) {
        length = 2;
    } else if (inRange(lead, 0xE0, 0xEF)) {
        length = 3;
        secondLow = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
        secondHigh = lead == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (inRange(lead, 0xF0, 0xF4)) {
        length = 4;
        secondLow = lead == 0xF0 ? 0x90 : 0x80;
        secondHigh = lead == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
    } else {
        illFormed = 1;
        return 0;
    }
    size_t good = 1;
    while (good < length && good < available
           && inRange(text[good], good == 1 ? secondLow : 0x80, good == 1 ? secondHigh : 0xBF)) {
        ++good;
    }
    if (good < length) {
        illFormed = good;
        return 0;
    }
    // U+FFFE and U+FFFF are no XML characters.
    if (lead == 0xEF && text[1] == 0xBF && (text[2] == 0xBE || text[2] == 0xBF)) {
        illFormed = 3;
        return 0;
    }
    return length;
}

// Where a text may be cut at or before `limit` without splitting a UTF-8 sequence.
size_t utf8Boundary(const char* text, size_t limit)
{
    size_t cut = limit;
    // At most three continuation bytes can belong to the sequence that the cut splits.
    for (size_t back = 0; back < 3 && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; ++back) {
        --cut;
    }
    return (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80 ? limit : cut;
}

// Imports read files off the window's thread while the window may read one too.
std::atomic<size_t> s_pointLimit{TrackFileSupport::kMaxPoints};

} // namespace

size_t TrackFileSupport::pointLimit()
{
    return s_pointLimit.load(std::memory_order_relaxed);
}

void TrackFileSupport::setPointLimitForTests(size_t limit)
{
    s_pointLimit.store(limit, std::memory_order_relaxed);
}

std::string TrackFileSupport::tooManyPointsReason(const std::string& path)
{
    return "The file \"" + baseName(path) + "\" holds more than " + MapCore::CNumbers::groupedDigits(pointLimit())
        + " points, the most this program reads.";
}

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
    while (begin < end && isXmlSpace(*begin)) {
        ++begin;
    }
    while (end > begin && isXmlSpace(end[-1])) {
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
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
    for (size_t i = 0; i < size;) {
        if (bytes[i] >= 0x80) {
            size_t illFormed = 0;
            const size_t length = multiByteLength(bytes + i, size - i, illFormed);
            if (length > 0) {
                out.append(text, i, length);
                i += length;
            } else {
                out += kReplacementCharacter;
                i += illFormed;
            }
            continue;
        }
        const char c = text[i++];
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

bool TrackFileSupport::appendLimited(std::string& text, const char* data, size_t length)
{
    const size_t room = text.size() < kMaxElementText ? kMaxElementText - text.size() : 0;
    if (length <= room) {
        text.append(data, length);
        return true;
    }
    text.append(data, utf8Boundary(data, room));
    return false;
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
    // Most track files are far smaller than a chunk: a buffer of the file's size (one
    // byte more, to see the end in the first read) spares clearing megabytes per file.
    size_t bufferSize = kReadChunkSize;
    struct stat info;
    if (::fstat(::fileno(file), &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0
        && static_cast<uint64_t>(info.st_size) < kReadChunkSize) {
        bufferSize = static_cast<size_t>(info.st_size) + 1;
    }
    std::vector<char> buffer;
    try {
        buffer.resize(bufferSize);
    } catch (const std::bad_alloc&) {
        return ParseResult::ReadError;
    }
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

TrackFileSupport::ParseResult TrackFileSupport::parseText(const std::string& text, XML_Parser parser)
{
    size_t offset = 0;
    do {
        const size_t length = std::min(text.size() - offset, kReadChunkSize);
        const bool last = offset + length == text.size();
        if (XML_Parse(parser, text.data() + offset, static_cast<int>(length), last ? 1 : 0) == XML_STATUS_ERROR) {
            return ParseResult::ParseError;
        }
        offset += length;
    } while (offset < text.size());
    return ParseResult::Ok;
}

namespace {

// The file that writing to `path` should replace: the target of a symbolic link, else
// the path itself.
std::string replacedFile(const std::string& path)
{
    struct stat info;
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved)) {
            return resolved;
        }
    }
    return path;
}

bool writeAll(int fd, const std::string& content)
{
    const char* data = content.data();
    size_t left = content.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    return true;
}

} // namespace

bool TrackFileSupport::writeFile(const std::string& path, const std::string& content)
{
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    const std::string target = replacedFile(path);
    struct stat old;
    const bool replacing = ::stat(target.c_str(), &old) == 0;
    if (replacing && !S_ISREG(old.st_mode)) {
        errno = S_ISDIR(old.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    const mode_t mode = replacing ? (old.st_mode & 07777) : 0666;

    // A name of its own in the target's folder, so that the rename cannot cross file
    // systems and two writers do not share a temporary file.
    static std::atomic<unsigned> counter{0};
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = target + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST) {
            return false;
        }
    }
    if (fd < 0) {
        return false;
    }
    if (replacing) {
        // The creation mask may have narrowed what the old file allowed.
        (void)::fchmod(fd, mode);
    }
    // Synced before the rename so that a crash cannot leave an empty file in place of
    // the old one.
    bool ok = writeAll(fd, content) && ::fsync(fd) == 0;
    int failure = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        failure = errno;
    }
    if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) {
        ok = false;
        failure = errno;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        // The caller reports why the file could not be written, not how the cleanup went.
        errno = failure;
    }
    return ok;
}

} // namespace MapTrack
