#pragma once

#include "core/GpsTrack.h"
#include "trackreader/TrackFileLimits.h"

#include <expat.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace MapTrack {

// Reads a KML file, or the KML document of a KMZ archive, into one track: every
// Placemark becomes a segment whose points are the coordinates of its LineStrings.
// Writes one track as KML 2.1 (a KMZ archive holding "doc.kml" for a ".kmz" path).
// Waypoints are neither read nor written.
class KMLFileHandler {
public:
    enum Element : int32_t {
        ELEMENT_PLACEMARK = 0,
        ELEMENT_NAME = 1,
        ELEMENT_DESCRIPTION = 2,
        ELEMENT_MULTIGEOMETRY = 3,
        ELEMENT_LINESTRING = 4,
        ELEMENT_COORDINATES = 5,
        // Any other element; kept on the stack so that "parent" means the real parent.
        ELEMENT_OTHER = 100,
    };

    // Text written as the name of the KML document.
    static const char* const DOCUMENT_NAME;
    // Largest KML document unpacked from a KMZ archive.
    static constexpr uint64_t MAX_KMZ_DOCUMENT_SIZE = 256ull * 1024 * 1024;

    KMLFileHandler();

    // The track of the file, named after the file's base name. A path ending in ".kmz"
    // (any letter case) is read as a ZIP archive: its "doc.kml", else its first entry
    // ending in ".kml". Empty pointer when the file or archive cannot be opened or read,
    // the archive holds no KML, the document is empty or too large, memory runs out, or
    // it passes a limit of TrackFileSupport: more than pointLimit() points, more than
    // kMaxSegments placemarks, more than kMaxText bytes of names and descriptions,
    // elements nested deeper than kMaxDepth, or a declaration of entities or attribute
    // defaults (reading stops there); reason, when given, then says which for the user,
    // and is left empty for the other failures.
    // Malformed XML gives the track as far as it was read: a line cut off or damaged
    // inside its coordinates keeps every tuple before the cut and loses only the last,
    // possibly cut, one.
    static std::shared_ptr<GpsTrack> loadFile(const std::string& path, std::string* reason = nullptr);

    // Writes the track as KML; for a ".kmz" path as a ZIP archive with the entry
    // "doc.kml". False, with the reason in errno, when the file cannot be created or
    // written.
    static bool saveTrackToFile(const std::string& path, const GpsTrack* track);

    // The KML text that saveTrackToFile writes.
    static std::string trackToKml(const GpsTrack& track);

    // Appends the points of a KML coordinates text to the segment: tuples are separated
    // by any white space and hold longitude,latitude[,altitude]; a run of comma-separated
    // values whose count is a multiple of three is read as that many tuples. Tuples with
    // a bad or out-of-range position are left out; a bad altitude counts as 0.
    static void appendCoordinates(const char* text, size_t length, TrackSegment& segment);

    // A name or description whose markup arrived escaped ("&lt;![CDATA[x]]&gt;" in the
    // file) loses its CDATA markers.
    static std::string unwrapCData(const std::string& value);

    // expat call-backs; userData is the handler.
    static void start_element(void* userData, const char* name, const char** attributes);
    static void end_element(void* userData, const char* name);
    static void handle_data(void* userData, const char* text, int length);

private:
    static Element classify(const char* name);
    bool collectsText() const;
    void startElement(const char* name);
    void endElement();
    void characterData(const char* text, size_t length);
    void coordinateText(const char* text, size_t length);
    void finishGroup();
    bool coordinatesEnded() const;
    void keepPendingData();
    bool addGroup(const char* begin, const char* end);

    std::shared_ptr<GpsTrack> m_track;
    std::shared_ptr<TrackSegment> m_currentSegment;
    std::vector<Element> m_elements;
    std::string m_text; // text of the innermost open name/description element
    // Coordinates are read group by group as their text arrives; this is the group
    // whose end has not been seen yet.
    std::string m_group;
    bool m_groupTooLong = false;
    XML_Index m_coordinatesEnd = -1; // byte offset just after the last coordinate text
    TrackFileLimits m_limits;
};

} // namespace MapTrack
