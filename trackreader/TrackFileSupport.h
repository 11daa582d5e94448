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
    // control characters that XML 1.0 cannot carry are dropped.
    static void appendEscaped(std::string& out, const std::string& text);
    // <element>text</element> and a line break, the text escaped; nothing for an empty text.
    static void appendTextElement(std::string& out, const char* element, const std::string& text);

    // A finite latitude in [-90, 90] and longitude in [-180, 180]: what a written file
    // may carry.
    static bool isWritablePosition(double latitude, double longitude);

    // Feeds a whole file to the parser in chunks. ReadError when the file cannot be
    // read; ParseError when the XML is malformed (what was parsed before has been seen).
    static ParseResult parseFile(FILE* file, XML_Parser parser);

    // Writes the text to a new file (replacing an old one); false when the file cannot
    // be created or not all of it was written.
    static bool writeFile(const std::string& path, const std::string& content);
};

} // namespace MapTrack
