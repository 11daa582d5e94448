#pragma once

#include <expat.h>

#include <cstdio>
#include <memory>
#include <string>

namespace MapTrack {

// Pieces that the GPX and KML readers and writers share.
class TrackFileSupport {
public:
    // Bytes read per chunk of a track file; most files are parsed in one call.
    static constexpr size_t kReadChunkSize = 8000000;
    // Most text kept of one element (a name, a description, one coordinate group); a
    // hostile or broken file cannot make the readers hold more.
    static constexpr size_t kMaxElementText = 1024 * 1024;
    // Most points read from one file. Track points, route points and waypoints count
    // together: each becomes an object of its own (some 100 bytes, a waypoint about twice
    // that), while a few bytes of a file, or of a KMZ document unpacked from a small
    // archive, make one. Far above real recordings (a month at one point a second is 2.6
    // million), and low enough that the largest KMZ document, all points, stays under
    // 800 MB until it is refused.
    static constexpr size_t kMaxPoints = 5000000;
    // Most waypoints read from one file (they count among the points as well). Each is
    // drawn as a pin of its own on every redraw of the map, tens of times the time a
    // track point takes, and is listed by name; some 25 bytes of a file make one. Real
    // files hold a few to tens of thousands (collections of places); at this number a
    // redraw of them all on one spot takes some tenths of a second.
    static constexpr size_t kMaxWaypoints = 100000;
    // Most segments read from one file: every GPX trk, trkseg and rte and every KML
    // Placemark counts, empty or not. An empty one is a dozen bytes of a file and some
    // 280 bytes of memory (a segment with its name), so a KMZ archive of half a megabyte
    // unpacks into 20 million of them; real files hold a few to a few hundred. At this
    // number they cost some 30 MB, a small part of what kMaxPoints allows.
    static constexpr size_t kMaxSegments = 100000;
    // Most bytes of names and descriptions kept from one file, all elements together:
    // kMaxElementText bounds one of them, this what many of them add up to. Real files
    // keep a few kilobytes (a placemark's description of HTML a few more); a KMZ
    // document unpacked from an archive of a few hundred kilobytes can be 256 MiB of
    // names, and a plain file any size. At this number they cost a fraction of what
    // kMaxPoints allows.
    static constexpr size_t kMaxText = 64 * 1024 * 1024;
    // Most elements open inside one another. Each costs the XML parser some 150 bytes
    // until it closes, so three bytes of a file ("<a>") buy fifty times their size;
    // real files nest fewer than ten deep.
    static constexpr size_t kMaxDepth = 1000;

    enum class ParseResult { Ok, ParseError, ReadError };

    struct FileCloser {
        void operator()(FILE* file) const { std::fclose(file); }
    };
    using FilePtr = std::unique_ptr<FILE, FileCloser>;

    struct ParserFree {
        void operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }
    };
    using ParserPtr = std::unique_ptr<XML_ParserStruct, ParserFree>;

    // An expat parser that calls the handler's three call-backs with the handler as its
    // user data; empty when expat cannot make one.
    static ParserPtr createParser(void* handler, XML_StartElementHandler start, XML_EndElementHandler end,
                                  XML_CharacterDataHandler text);

    // The limit the readers apply: kMaxPoints, unless a test lowered it to keep its files
    // small.
    static size_t pointLimit();
    static void setPointLimitForTests(size_t limit);
    // What the user is told about a file refused for holding more than pointLimit()
    // points; it names the file and the limit.
    static std::string tooManyPointsReason(const std::string& path);

    // The characters after the last "/" or "\\" (the whole path when it has neither).
    static std::string baseName(const std::string& path);

    // True when the lower-cased path ends with the (lower-case) suffix.
    static bool hasSuffix(const std::string& path, const char* suffix);

    // Case-insensitive comparison of an element name with a lower-case name.
    static bool nameIs(const char* name, const char* lowerName);

    // A latitude or longitude: the whole text (white space around it allowed) must be a
    // finite number within [-limit, limit].
    static bool parseCoordinate(const char* text, double limit, double& value);
    static bool parseCoordinate(const char* begin, const char* end, double limit, double& value);
    // A finite number that fits a float; the text may have white space around it.
    static bool parseFloat(const std::string& text, float& value);

    // Appends text as XML character data: "&", "<" and ">" as entity references;
    // control characters that XML 1.0 cannot carry are dropped, and every ill-formed
    // UTF-8 sequence (and U+FFFE, U+FFFF) becomes U+FFFD, so that a written file always
    // reads back.
    static void appendEscaped(std::string& out, const std::string& text);

    // Appends up to kMaxElementText bytes in all to the text; what does not fit is
    // dropped, never in the middle of a UTF-8 sequence. False when something was dropped.
    static bool appendLimited(std::string& text, const char* data, size_t length);
    // <element>text</element> and a line break, the text escaped; nothing for an empty text.
    static void appendTextElement(std::string& out, const char* element, const std::string& text);

    // A finite latitude in [-90, 90] and longitude in [-180, 180]: what a written file
    // may carry.
    static bool isWritablePosition(double latitude, double longitude);

    // Feeds a whole file to the parser in chunks. ReadError when the file cannot be
    // read (or no buffer can be had for it); ParseError when the XML is malformed (what
    // was parsed before has been seen).
    static ParseResult parseFile(FILE* file, XML_Parser parser);
    // Feeds text held in memory to the parser a chunk at a time: expat copies what one
    // call gives it into a buffer of its own, so the text in one call would be held twice.
    // ParseError when the XML is malformed.
    static ParseResult parseText(const std::string& text, XML_Parser parser);

    // Writes the text to a temporary file in the same folder and renames it over the
    // path, so that an old file stays whole when writing fails. An old file's permission
    // bits are kept; a path that is a symbolic link has the file it points to replaced.
    // False when the file cannot be created or not all of it was written; errno then
    // holds the reason (EISDIR when the path names a folder).
    static bool writeFile(const std::string& path, const std::string& content);
};

} // namespace MapTrack
