/*
 * Reads KML, or KMZ (a ZIP holding a KML document), into one GpsTrack in which each Placemark
 * becomes a segment and the coordinates of its LineStrings become points; it also writes a track
 * back as KML or KMZ. The static expat call-backs forward to member methods inside try blocks.
 * m_elements mirrors the open elements so that collectsText can tell which text belongs to the
 * current placemark. Coordinate text can arrive in several pieces, so a white-space group that is
 * cut off is held in m_group until its end is seen. The shared m_limits counts points, segments
 * and text, and when the parse stops early keepPendingData saves the unfinished group and
 * placemark.
 */
#include "trackreader/KMLFileHandler.h"

#include "core/CNumbers.h"
#include "trackreader/TrackFileSupport.h"
#include "trackreader/ZipArchiveExtractor.h"

#include <expat.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace MapTrack {

const char* const KMLFileHandler::DOCUMENT_NAME = "Tesselin Map Viewer";

namespace {

const char* const kKmlNamespace = "http://earth.google.com/kml/2.1";


// The white-space characters that separate coordinate groups, tested directly rather than through
// the C library.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// False, with nothing added, when the tuple is a point but pointsLeft is used up.
bool addPoint(TrackSegment& segment, const char* const* value, const char* const* valueEnd, bool withAltitude,
              size_t& pointsLeft)
{
    // KML gives longitude first: value[0] is the longitude and value[1] the latitude, bounded by
    // 180 and 90. A tuple whose position does not parse or is out of range is skipped and returns
    // true without using up a point.
    double longitude = 0.0;
    double latitude = 0.0;
    if (!TrackFileSupport::parseCoordinate(value[0], valueEnd[0], 180.0, longitude)
        || !TrackFileSupport::parseCoordinate(value[1], valueEnd[1], 90.0, latitude)) {
        return true;
    }
    // Checked only after the position parsed, so skipped tuples never count against the limit.
    if (pointsLeft == 0) {
        return false;
    }
    --pointsLeft;
    double altitude = 0.0;
    // The 3.0e38 bound keeps the altitude inside float range before the cast; a bad altitude
    // becomes 0.
    if (withAltitude && !TrackFileSupport::parseCoordinate(value[2], valueEnd[2], 3.0e38, altitude)) {
        altitude = 0.0;
    }
    segment.points.push_back(std::make_shared<TrackPoint>(latitude, longitude, static_cast<float>(altitude), 0,
                                                          -1.0f, -1, 0.0f, -1));
    return true;
}

// One white-space separated group: comma-separated values. False when it holds more
// points than pointsLeft; the points before the one that did not fit are added.
bool appendGroup(const char* begin, const char* end, TrackSegment& segment, size_t& pointsLeft)
{
    // values is the comma count plus one. Only a lone "lon,lat" pair (2) or lon,lat,alt triples
    // run together (a multiple of 3) are read: "1,2,3,4,5,6" gives two points, while "1,2,3,4" is
    // skipped whole and returns true.
    size_t values = 1;
    for (const char* p = begin; p < end; ++p) {
        values += *p == ',' ? 1 : 0;
    }
    if (values != 2 && values % 3 != 0) {
        return true;
    }
    const char* value[3];
    const char* valueEnd[3];
    size_t index = 0;
    const char* start = begin;
    const size_t perTuple = values == 2 ? 2 : 3;
    // The loop runs up to and including end, which acts as a final separator. Each field is the
    // range [start, p), and a point is tried whenever perTuple fields are collected.
    for (const char* p = begin;; ++p) {
        if (p == end || *p == ',') {
            value[index] = start;
            valueEnd[index] = p;
            start = p + 1;
            if (++index == perTuple) {
                if (!addPoint(segment, value, valueEnd, perTuple == 3, pointsLeft)) {
                    return false;
                }
                index = 0;
            }
            if (p == end) {
                break;
            }
        }
    }
    return true;
}

} // namespace

KMLFileHandler::KMLFileHandler()
    : m_track(std::make_shared<GpsTrack>())
{
}

KMLFileHandler::Element KMLFileHandler::classify(const char* name)
{
    using S = TrackFileSupport;
    // Dispatches on the first letter, folded to lower case by setting bit 0x20, so nameIs is
    // called at most once per element.
    switch (name[0] | 0x20) { // lower-cases letters
    case 'p':
        return S::nameIs(name, "placemark") ? ELEMENT_PLACEMARK : ELEMENT_OTHER;
    case 'n':
        return S::nameIs(name, "name") ? ELEMENT_NAME : ELEMENT_OTHER;
    case 'd':
        return S::nameIs(name, "description") ? ELEMENT_DESCRIPTION : ELEMENT_OTHER;
    case 'm':
        return S::nameIs(name, "multigeometry") ? ELEMENT_MULTIGEOMETRY : ELEMENT_OTHER;
    case 'l':
        return S::nameIs(name, "linestring") ? ELEMENT_LINESTRING : ELEMENT_OTHER;
    case 'c':
        return S::nameIs(name, "coordinates") ? ELEMENT_COORDINATES : ELEMENT_OTHER;
    default:
        return ELEMENT_OTHER;
    }
}

bool KMLFileHandler::collectsText() const
{
    const size_t size = m_elements.size();
    // Text matters only while a placemark's segment is open: name and description directly under
    // Placemark, and coordinates directly under a LineString. A name under Document or Folder is
    // ignored.
    if (size < 2 || !m_currentSegment) {
        return false;
    }
    const Element element = m_elements[size - 1];
    const Element parent = m_elements[size - 2];
    return (parent == ELEMENT_PLACEMARK && (element == ELEMENT_NAME || element == ELEMENT_DESCRIPTION))
        || (parent == ELEMENT_LINESTRING && element == ELEMENT_COORDINATES);
}

std::string KMLFileHandler::unwrapCData(const std::string& value)
{
    static const char kOpen[] = "<![CDATA[";
    // expat usually hands over CDATA content without its markers, so this only affects text that
    // still holds the literal marker. The text before the marker is dropped.
    const std::string::size_type open = value.find(kOpen);
    if (open == std::string::npos) {
        return value;
    }
    // sizeof counts the terminating NUL, hence the minus one. For "<![CDATA[abc]]>" inner is
    // "abc]]>", and cutting at the last "]]" leaves "abc".
    std::string inner = value.substr(open + sizeof(kOpen) - 1);
    const std::string::size_type close = inner.rfind("]]");
    if (close != std::string::npos) {
        inner.erase(close);
    }
    return inner;
}

void KMLFileHandler::appendCoordinates(const char* text, size_t length, TrackSegment& segment)
{
    const char* p = text;
    const char* const end = text + length;
    // A counter that is never used up in practice, so this static path splits the whole text
    // without a point limit.
    size_t unlimited = std::numeric_limits<size_t>::max();
    while (p < end) {
        while (p < end && isSpace(*p)) {
            ++p;
        }
        const char* groupStart = p;
        while (p < end && !isSpace(*p)) {
            ++p;
        }
        if (p > groupStart) {
            appendGroup(groupStart, p, segment, unlimited);
        }
    }
}

void KMLFileHandler::start_element(void* userData, const char* name, const char** /*attributes*/)
{
    auto* handler = static_cast<KMLFileHandler*>(userData);
    if (!handler || !name) {
        return;
    }
    // An exception must not unwind through expat's C frames.
    try {
        handler->startElement(name);
    } catch (...) {
        handler->m_limits.abortParse();
    }
}

void KMLFileHandler::handle_data(void* userData, const char* text, int length)
{
    auto* handler = static_cast<KMLFileHandler*>(userData);
    if (!handler || !text || length <= 0) {
        return;
    }
    try {
        handler->characterData(text, static_cast<size_t>(length));
    } catch (...) {
        handler->m_limits.abortParse();
    }
}

void KMLFileHandler::end_element(void* userData, const char* name)
{
    auto* handler = static_cast<KMLFileHandler*>(userData);
    if (!handler || !name || handler->m_elements.empty()) {
        return;
    }
    try {
        handler->endElement();
    } catch (...) {
        handler->m_limits.abortParse();
    }
}

bool KMLFileHandler::addGroup(const char* begin, const char* end)
{
    // Counted while the text is split, before a point is made: a few bytes of text
    // make one, so holding them all first could cost many times the document.
    if (appendGroup(begin, end, *m_currentSegment, m_limits.pointsLeft)) {
        return true;
    }
    m_limits.refuse(TrackFileLimits::Refusal::Points);
    return false;
}

void KMLFileHandler::startElement(const char* name)
{
    const Element element = classify(name);
    // Pushed whatever follows: the parser may still report the end of an empty element
    // that stopped it.
    m_elements.push_back(element);
    // Past the depth limit the element stays on the stack but starts nothing.
    if (!m_limits.allowsDepth(m_elements.size())) {
        return;
    }
    switch (element) {
    case ELEMENT_PLACEMARK:
        // Each placemark uses up one of segmentsLeft. When it is refused, no segment is opened, so
        // nothing inside the placemark collects text.
        if (!m_limits.take(m_limits.segmentsLeft, 1, TrackFileLimits::Refusal::Placemarks)) {
            return;
        }
        m_group.clear();
        m_currentSegment = std::make_shared<TrackSegment>();
        // The default name counts the segments already stored, so the first placemark is "Segment
        // 0". A name element in the placemark replaces it.
        m_currentSegment->name = MapCore::CNumbers::format("Segment %d", static_cast<int>(m_track->segments.size()));
        break;
    case ELEMENT_NAME:
    case ELEMENT_DESCRIPTION:
        m_text.clear();
        break;
    case ELEMENT_COORDINATES:
        m_group.clear();
        m_groupTooLong = false;
        break;
    default:
        break;
    }
}

void KMLFileHandler::characterData(const char* text, size_t length)
{
    if (!collectsText()) {
        return;
    }
    if (m_elements.back() == ELEMENT_COORDINATES) {
        coordinateText(text, length);
        // Remembers the byte just past the latest coordinate text. coordinatesEnded compares it
        // with the parser's position to tell whether the element was closed when the parse
        // stopped.
        if (const XML_Parser parser = m_limits.parser()) {
            m_coordinatesEnd = XML_GetCurrentByteIndex(parser) + XML_GetCurrentByteCount(parser);
        }
    } else {
        TrackFileSupport::appendLimited(m_text, text, length);
    }
}

void KMLFileHandler::coordinateText(const char* text, size_t length)
{
    const char* p = text;
    const char* const end = text + length;
    // Stops as soon as a limit has failed, for example when addGroup refused a point.
    while (p < end && !m_limits.failed()) {
        if (isSpace(*p)) {
            finishGroup();
            ++p;
            continue;
        }
        const char* start = p;
        while (p < end && !isSpace(*p)) {
            ++p;
        }
        const size_t groupLength = static_cast<size_t>(p - start);
        // p < end means white space ended the group inside this piece. Otherwise the group runs to
        // the end of the piece or continues a buffered part, so it is kept in m_group. When
        // appendLimited reports that the group outgrew its cap, the group is marked too long, and
        // finishGroup then drops it.
        if (p < end && m_group.empty() && !m_groupTooLong) {
            // The whole group lies in this piece of text: no copy needed. The limit
            // holds here as well, so that the result does not depend on how the parser
            // splits the text.
            if (groupLength <= TrackFileSupport::kMaxElementText) {
                addGroup(start, p);
            }
        } else if (!TrackFileSupport::appendLimited(m_group, start, groupLength)) {
            m_groupTooLong = true;
        }
    }
}

void KMLFileHandler::finishGroup()
{
    // Adds the buffered group unless it overflowed, then resets both so that the next group starts
    // empty.
    if (!m_group.empty() && !m_groupTooLong && m_currentSegment) {
        addGroup(m_group.data(), m_group.data() + m_group.size());
    }
    m_group.clear();
    m_groupTooLong = false;
}

void KMLFileHandler::endElement()
{
    // expat reports properly nested elements only, so the top of the stack is this one.
    const Element element = m_elements.back();
    // A placemark without coordinates is still stored, as an empty segment.
    if (element == ELEMENT_PLACEMARK) {
        if (m_currentSegment) {
            m_track->segments.push_back(m_currentSegment);
            m_currentSegment.reset();
        }
    } else if (element == ELEMENT_COORDINATES) {
        // Flushes a final group that no white space ended.
        if (collectsText()) {
            finishGroup();
        }
        m_group.clear();
    } else if (collectsText() && !m_text.empty()) {
        // The buffered size, already capped by appendLimited, is charged to textLeft before CDATA
        // markers are removed. Refused text is not kept. collectsText being true guarantees that
        // m_currentSegment exists.
        if (m_limits.take(m_limits.textLeft, m_text.size(), TrackFileLimits::Refusal::Text)) {
            std::string& kept = element == ELEMENT_NAME ? m_currentSegment->name : m_currentSegment->description;
            kept = unwrapCData(m_text);
        }
        m_text.clear();
    }
    m_elements.pop_back();
}

bool KMLFileHandler::coordinatesEnded() const
{
    const XML_Parser parser = m_limits.parser();
    if (!parser) {
        return false;
    }
    // Markup read after the text ended it.
    if (XML_GetCurrentByteIndex(parser) > m_coordinatesEnd) {
        return true;
    }
    // The parse stopped right after the text: it ended only when a tag follows.
    int offset = 0;
    int size = 0;
    const char* context = XML_GetInputContext(parser, &offset, &size);
    // The text ended only when the next byte is '<' and does not open a comment or declaration
    // ("<!", "<?"), because those can sit inside the text. A '<' as the last byte available is
    // taken as an end.
    if (!context || offset < 0 || offset >= size || context[offset] != '<') {
        return false;
    }
    return offset + 1 == size || (context[offset + 1] != '!' && context[offset + 1] != '?');
}

void KMLFileHandler::keepPendingData()
{
    if (!m_group.empty() && !m_groupTooLong && m_currentSegment) {
        if (coordinatesEnded()) {
            finishGroup();
        } else {
            // Of a group cut off at its end, the tuples followed by a comma are whole;
            // the last one may have lost digits and is dropped.
            const size_t commas = static_cast<size_t>(std::count(m_group.begin(), m_group.end(), ','));
            // For "1,2,3,4,5" there are four commas and one whole tuple. The loop stops just past
            // the third comma, so cut is 6 and "1,2,3" is added. A lone "lon,lat" pair has too few
            // commas and is never added here.
            const size_t wholeTuples = commas / 3;
            size_t cut = 0;
            for (size_t seen = 0; seen < wholeTuples * 3; ++cut) {
                seen += m_group[cut] == ',' ? 1 : 0;
            }
            if (wholeTuples > 0) {
                addGroup(m_group.data(), m_group.data() + cut - 1);
            }
        }
    }
    m_group.clear();
    // A file cut off inside a placemark still shows the line read up to the cut.
    if (m_currentSegment && !m_currentSegment->points.empty()) {
        m_track->segments.push_back(m_currentSegment);
    }
    m_currentSegment.reset();
}

std::shared_ptr<GpsTrack> KMLFileHandler::loadFile(const std::string& path, std::string* reason)
{
    if (reason) {
        reason->clear();
    }
    // handler->m_track starts out named after the file's base name; a named Folder or Document
    // does not rename it.
    auto handler = std::make_shared<KMLFileHandler>();
    handler->m_track->name = TrackFileSupport::baseName(path);

    const TrackFileSupport::ParserPtr parser = TrackFileSupport::createParser(
        handler.get(), &KMLFileHandler::start_element, &KMLFileHandler::end_element, &KMLFileHandler::handle_data);
    if (!parser) {
        return {};
    }
    // Lets the limits reach the parser, which characterData and coordinatesEnded read back through
    // m_limits.parser().
    handler->m_limits.watch<KMLFileHandler, &KMLFileHandler::m_limits>(parser.get());

    TrackFileSupport::ParseResult result = TrackFileSupport::ParseResult::ReadError;
    // In a KMZ the first entry named doc.kml is read, or failing that the first entry ending in
    // .kml, up to MAX_KMZ_DOCUMENT_SIZE bytes. A missing, unreadable or empty document gives an
    // empty pointer with reason left empty.
    if (TrackFileSupport::hasSuffix(path, ".kmz")) {
        std::vector<std::string> entries;
        if (!ZipArchiveExtractor::listEntries(path, entries)) {
            return {};
        }
        std::string document;
        for (const std::string& entry : entries) {
            if (TrackFileSupport::nameIs(entry.c_str(), "doc.kml")) {
                document = entry;
                break;
            }
        }
        if (document.empty()) {
            for (const std::string& entry : entries) {
                if (TrackFileSupport::hasSuffix(entry, ".kml")) {
                    document = entry;
                    break;
                }
            }
        }
        std::string data;
        if (document.empty()
            || !ZipArchiveExtractor::readEntryToMemory(path, document, data, MAX_KMZ_DOCUMENT_SIZE) || data.empty()) {
            return {};
        }
        result = TrackFileSupport::parseText(data, parser.get());
    } else {
        // A file that cannot be opened leaves result at ReadError, and finish handles it like any
        // other read error.
        const TrackFileSupport::FilePtr file(std::fopen(path.c_str(), "rb"));
        if (file) {
            result = TrackFileSupport::parseFile(file.get(), parser.get());
        }
    }
    // finish gets keepPendingData for the unfinished group and placemark. False means no track is
    // returned.
    if (!handler->m_limits.finish(result, [&handler] { handler->keepPendingData(); }, path, reason)) {
        return {};
    }
    return handler->m_track;
}

std::string KMLFileHandler::trackToKml(const GpsTrack& track)
{
    std::string out;
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<kml xmlns=\"";
    out += kKmlNamespace;
    out += "\">\n";
    out += "<Document>\n<name>";
    TrackFileSupport::appendEscaped(out, DOCUMENT_NAME);
    out += "</name>\n";
    out += "<Folder>\n";
    TrackFileSupport::appendTextElement(out, "name", track.name);
    TrackFileSupport::appendTextElement(out, "description", track.description);
    // Each segment becomes one Placemark holding a MultiGeometry with one LineString. Null
    // segments and points whose position cannot be written are skipped, and a non-finite altitude
    // is written as 0.
    for (const auto& segment : track.segments) {
        if (!segment) {
            continue;
        }
        out += "<Placemark>\n";
        TrackFileSupport::appendTextElement(out, "name", segment->name);
        TrackFileSupport::appendTextElement(out, "description", segment->description);
        out += "<MultiGeometry>\n<LineString>\n<coordinates>";
        for (const auto& point : segment->points) {
            if (!point || !TrackFileSupport::isWritablePosition(point->latitude, point->longitude)) {
                continue;
            }
            const double altitude = std::isfinite(point->altitude) ? static_cast<double>(point->altitude) : 0.0;
            // Tuples are written longitude first with eight decimals, each followed by a space.
            // This is the three-value form that appendGroup reads back.
            out += MapCore::CNumbers::format("%0.8f,%0.8f,%f ", point->longitude, point->latitude, altitude);
        }
        out += "</coordinates>\n</LineString>\n</MultiGeometry>\n</Placemark>\n";
    }
    out += "</Folder>\n";
    out += "</Document>\n</kml>";
    return out;
}

namespace {

// The system's reason behind a libzip failure, for errno; EIO when libzip's own
// checks failed.
int systemError(zip_error_t* error)
{
    const int code = zip_error_code_system(error);
    // Only a failure that libzip marks as a system error carries a usable errno; a zero code also
    // falls back to EIO.
    return zip_error_system_type(error) == ZIP_ET_SYS && code != 0 ? code : EIO;
}

// Discards the unfinished archive and leaves the reason of the failure in errno.
bool failKmz(zip_t* archive)
{
    const int reason = systemError(zip_get_error(archive));
    zip_discard(archive);
    errno = reason;
    return false;
}

// A new ZIP archive at `path` with the single entry "doc.kml". libzip writes into a
// temporary file and renames it at the end, so a failure leaves an older file intact.
bool writeKmz(const std::string& path, const std::string& kml)
{
    int error = 0;
    // ZIP_TRUNCATE starts the archive empty even when a file already exists at path.
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) {
        zip_error_t reason;
        zip_error_init_with_code(&reason, error);
        errno = systemError(&reason);
        zip_error_fini(&reason);
        return false;
    }
    // With freep 0, libzip does not take the buffer; kml must stay alive until zip_close, which it
    // does because the caller holds it.
    zip_source_t* source = zip_source_buffer(archive, kml.data(), kml.size(), 0);
    if (!source) {
        return failKmz(archive);
    }
    if (zip_file_add(archive, "doc.kml", source, ZIP_FL_ENC_UTF_8) < 0) {
        // A source that zip_file_add refused still belongs to the caller and is freed here; once
        // added, the archive owns it.
        zip_source_free(source);
        return failKmz(archive);
    }
    if (zip_close(archive) != 0) {
        // A failed zip_close leaves the archive open, so failKmz still has to discard it.
        return failKmz(archive);
    }
    return true;
}

} // namespace

bool KMLFileHandler::saveTrackToFile(const std::string& path, const GpsTrack* track)
{
    if (!track) {
        // A null track is refused with EINVAL, like the other failures that report through errno.
        errno = EINVAL;
        return false;
    }
    const std::string kml = trackToKml(*track);
    // The suffix alone picks the format: ".kmz" is zipped and any other path gets plain KML text.
    if (TrackFileSupport::hasSuffix(path, ".kmz")) {
        return writeKmz(path, kml);
    }
    return TrackFileSupport::writeFile(path, kml);
}

} // namespace MapTrack
