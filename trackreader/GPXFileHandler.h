#pragma once

#include "core/GpsTrack.h"
#include "trackreader/TrackFileLimits.h"

#include <expat.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace MapTrack {

// Reads a GPX file (1.0 or 1.1) into one track and writes one track as GPX 1.1.
// Everything the file holds goes into that track: its waypoints, every segment of
// every track, and each route as one more segment.
class GPXFileHandler {
public:
    enum Element : int32_t {
        ELEMENT_WPT = 0,
        ELEMENT_TRK = 1,
        ELEMENT_TRKSEG = 2,
        ELEMENT_TRKPT = 3,
        ELEMENT_NAME = 4,
        ELEMENT_ELE = 5,
        ELEMENT_TIME = 6,
        ELEMENT_DESC = 7,
        ELEMENT_RTE = 8,
        ELEMENT_RTEPT = 9,
        // Any other element; kept on the stack so that "parent" means the real parent.
        ELEMENT_OTHER = 100,
    };

    // Program name written as the creator of GPX files.
    static const char* const CREATOR;

    GPXFileHandler();

    // The track of the file; its name is the file's base name until the file names its
    // track or route. Empty pointer when the file cannot be opened or read, memory runs
    // out, or the file passes a limit of TrackFileSupport: more than pointLimit() track
    // points, route points and waypoints together, more than kMaxWaypoints waypoints,
    // more than kMaxSegments tracks, routes and track segments together, more than
    // kMaxText bytes of names and descriptions, elements nested deeper than kMaxDepth, or
    // a declaration of entities or attribute defaults (reading stops there); reason, when
    // given, then says which for the user, and is left empty for the other failures.
    // Malformed XML gives the track as far as it was read: the points and waypoints
    // whose element ended before the error (a segment cut off by it included), never a
    // half-read one. Points with a missing, non-numeric or out-of-range latitude or
    // longitude are left out; a bad elevation or time leaves that value unknown. Of a
    // name or description, the first TrackFileSupport::kMaxElementText bytes are kept.
    static std::shared_ptr<GpsTrack> loadFile(const std::string& path, std::string* reason = nullptr);

    // Writes the track as GPX 1.1 (valid against the schema). False, with the reason in
    // errno, when the file cannot be created or written.
    static bool saveTrackToFile(const std::string& path, const GpsTrack* track);

    // The GPX text that saveTrackToFile writes.
    static std::string trackToGpx(const GpsTrack& track);

    // expat call-backs; userData is the handler.
    static void start_element(void* userData, const char* name, const char** attributes);
    static void end_element(void* userData, const char* name);
    static void handle_data(void* userData, const char* text, int length);

private:
    static Element classify(const char* name);
    bool collectsText() const;
    void startElement(const char* name, const char** attributes);
    void endElement();
    void finishText(Element element);
    void keepPendingData();

    std::shared_ptr<GpsTrack> m_track;
    std::shared_ptr<TrackSegment> m_currentSegment;
    std::shared_ptr<TrackPoint> m_currentPoint;
    std::shared_ptr<TrackWayPoint> m_currentWaypoint;
    std::vector<Element> m_elements;
    std::string m_text; // text of the innermost open name/desc/ele/time element
    TrackFileLimits m_limits;
};

} // namespace MapTrack
