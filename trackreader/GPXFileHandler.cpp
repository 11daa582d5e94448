/*
 * Reads GPX files with expat into a GpsTrack and writes tracks back out as GPX text. The static
 * callbacks pass each event to a member function inside a try block. Those members keep a stack of
 * classified element kinds, and an element together with its parent decides where its collected
 * text goes. Waypoints, points and segments are built in the m_current objects and attached to
 * m_track when their element ends, each counted against m_limits. loadFile connects the file, the
 * parser and the limits, and keepPendingData keeps the finished points of a file that was cut off.
 */
#include "trackreader/GPXFileHandler.h"

#include "core/CNumbers.h"
#include "core/TimeUtilities.h"
#include "trackreader/TrackFileSupport.h"

#include <expat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace MapTrack {

const char* const GPXFileHandler::CREATOR = "Tesselin Map Viewer";

namespace {

const char* const kGpxNamespace = "http://www.topografix.com/GPX/1/1";
// Garmin's track point extension carries speed (m/s) and course, which GPX 1.1 lacks;
// most programs that read GPX know it.
const char* const kTrackPointExtensionNamespace = "http://www.garmin.com/xmlschemas/TrackPointExtension/v2";


bool readLatLon(const char** attributes, double& latitude, double& longitude)
{
    bool haveLat = false;
    bool haveLon = false;
    // Expat passes attributes as name/value pairs ended by a null name. If an attribute appears
    // twice, the last one wins.
    for (const char** a = attributes; a && a[0] && a[1]; a += 2) {
        if (std::strcmp(a[0], "lat") == 0) {
            haveLat = TrackFileSupport::parseCoordinate(a[1], 90.0, latitude);
        } else if (std::strcmp(a[0], "lon") == 0) {
            haveLon = TrackFileSupport::parseCoordinate(a[1], 180.0, longitude);
        }
    }
    return haveLat && haveLon;
}

// lat="..." lon="..." with eight decimals. GPX longitudes lie in [-180, 180), so the
// meridian 180 is written as -180 (also when rounding reaches it).
void appendLatLon(std::string& out, double latitude, double longitude)
{
    std::string lon = MapCore::CNumbers::format("%0.8f", longitude);
    // Rounding can reach the meridian: 179.999999999 is formatted as "180.00000000" and then
    // written as -180.
    if (lon == "180.00000000") {
        lon = "-180.00000000";
    }
    out += " lat=\"";
    out += MapCore::CNumbers::format("%0.8f", latitude);
    out += "\" lon=\"";
    out += lon;
    out += '"';
}

void appendElevation(std::string& out, float altitude)
{
    // A non-finite altitude means there is none, so no ele element is written.
    if (std::isfinite(altitude)) {
        out += "<ele>";
        out += MapCore::CNumbers::format("%f", static_cast<double>(altitude));
        out += "</ele>\n";
    }
}

void appendTime(std::string& out, int64_t time)
{
    // Times of 0 or less mean no time, so no time element is written.
    if (time > 0) {
        out += "<time>";
        out += TimeUtilities::convertTimeStampToStandardTimeString(time);
        out += "</time>\n";
    }
}

} // namespace

GPXFileHandler::GPXFileHandler()
    : m_track(std::make_shared<GpsTrack>())
{
}

GPXFileHandler::Element GPXFileHandler::classify(const char* name)
{
    using S = TrackFileSupport;
    // The first letter only picks a branch; nameIs then checks the whole name. For example, 'W'
    // and 'w' both reach the wpt check.
    switch (name[0] | 0x20) { // lower-cases letters
    case 'w':
        return S::nameIs(name, "wpt") ? ELEMENT_WPT : ELEMENT_OTHER;
    case 't':
        if (S::nameIs(name, "trkpt")) {
            return ELEMENT_TRKPT;
        }
        if (S::nameIs(name, "time")) {
            return ELEMENT_TIME;
        }
        if (S::nameIs(name, "trkseg")) {
            return ELEMENT_TRKSEG;
        }
        return S::nameIs(name, "trk") ? ELEMENT_TRK : ELEMENT_OTHER;
    case 'e':
        return S::nameIs(name, "ele") ? ELEMENT_ELE : ELEMENT_OTHER;
    case 'n':
        return S::nameIs(name, "name") ? ELEMENT_NAME : ELEMENT_OTHER;
    case 'd':
        return S::nameIs(name, "desc") ? ELEMENT_DESC : ELEMENT_OTHER;
    case 'r':
        if (S::nameIs(name, "rtept")) {
            return ELEMENT_RTEPT;
        }
        return S::nameIs(name, "rte") ? ELEMENT_RTE : ELEMENT_OTHER;
    default:
        return ELEMENT_OTHER;
    }
}

bool GPXFileHandler::collectsText() const
{
    const size_t size = m_elements.size();
    // Text only has a meaning inside a parent, so a root-level element never collects any.
    if (size < 2) {
        return false;
    }
    const Element element = m_elements[size - 1];
    if (element != ELEMENT_NAME && element != ELEMENT_DESC && element != ELEMENT_ELE && element != ELEMENT_TIME) {
        return false;
    }
    // The parent decides what is kept: a trk or rte keeps name and desc, a valid wpt keeps all
    // four, and a valid point keeps only ele and time.
    switch (m_elements[size - 2]) {
    case ELEMENT_TRK:
    case ELEMENT_RTE:
        return element == ELEMENT_NAME || element == ELEMENT_DESC;
    case ELEMENT_WPT:
        return m_currentWaypoint != nullptr;
    case ELEMENT_TRKPT:
    case ELEMENT_RTEPT:
        return m_currentPoint != nullptr && (element == ELEMENT_ELE || element == ELEMENT_TIME);
    default:
        return false;
    }
}

void GPXFileHandler::start_element(void* userData, const char* name, const char** attributes)
{
    auto* handler = static_cast<GPXFileHandler*>(userData);
    if (!handler || !name) {
        return;
    }
    // An exception must not unwind through expat's C frames.
    try {
        handler->startElement(name, attributes);
    } catch (...) {
        // The exception is turned into an abort of the parse through m_limits.
        handler->m_limits.abortParse();
    }
}

void GPXFileHandler::startElement(const char* name, const char** attributes)
{
    const Element element = classify(name);
    // Pushed whatever follows: the parser may still report the end of an empty element
    // that stopped it.
    m_elements.push_back(element);
    // Past the depth limit the element stays on the stack, keeping it matched with its end, but
    // nothing is built for it.
    if (!m_limits.allowsDepth(m_elements.size())) {
        return;
    }
    // Each trk, trkseg and rte counts as one against segmentsLeft, even though trk itself makes no
    // segment.
    if ((element == ELEMENT_TRK || element == ELEMENT_TRKSEG || element == ELEMENT_RTE)
        && !m_limits.take(m_limits.segmentsLeft, 1, TrackFileLimits::Refusal::Segments)) {
        return;
    }
    double latitude = 0.0;
    double longitude = 0.0;
    switch (element) {
    case ELEMENT_WPT:
        if (readLatLon(attributes, latitude, longitude)) {
            m_currentWaypoint =
                std::make_shared<TrackWayPoint>(latitude, longitude, 0.0f, 0, std::string(), std::string(), -1, true);
        } else {
            // A waypoint with an unusable lat or lon is dropped. With no current waypoint, its
            // child text and its end are ignored.
            m_currentWaypoint.reset();
        }
        break;
    case ELEMENT_TRKPT:
    case ELEMENT_RTEPT:
        if (readLatLon(attributes, latitude, longitude)) {
            m_currentPoint = std::make_shared<TrackPoint>(latitude, longitude, 0.0f, 0, -1.0f, -1, 0.0f, -1);
        } else {
            m_currentPoint.reset();
        }
        break;
    case ELEMENT_TRKSEG:
        m_currentSegment = std::make_shared<TrackSegment>();
        // Segments are numbered from 0 by how many the track holds so far. For example, the third
        // segment is named "Segment 2".
        m_currentSegment->name = MapCore::CNumbers::format("Segment %d", static_cast<int>(m_track->segments.size()));
        break;
    case ELEMENT_RTE:
        m_currentSegment = std::make_shared<TrackSegment>();
        break;
    case ELEMENT_NAME:
    case ELEMENT_DESC:
    case ELEMENT_ELE:
    case ELEMENT_TIME:
        // Starting from empty text keeps leftovers of an earlier element out of this one.
        m_text.clear();
        break;
    default:
        break;
    }
}

void GPXFileHandler::handle_data(void* userData, const char* text, int length)
{
    auto* handler = static_cast<GPXFileHandler*>(userData);
    // Expat may deliver one text in several pieces, so each piece is checked again and appended.
    if (!handler || !text || length <= 0 || !handler->collectsText()) {
        return;
    }
    try {
        TrackFileSupport::appendLimited(handler->m_text, text, static_cast<size_t>(length));
    } catch (...) {
        handler->m_limits.abortParse();
    }
}

void GPXFileHandler::finishText(Element element)
{
    // Empty text leaves the existing value as it is, so a track keeps its file-name default if its
    // name element is empty.
    if (m_text.empty() || m_elements.size() < 2) {
        return;
    }
    const bool kept = element == ELEMENT_NAME || element == ELEMENT_DESC;
    // Only name and desc count against textLeft; elevation and time texts are parsed and then
    // dropped.
    if (kept && !m_limits.take(m_limits.textLeft, m_text.size(), TrackFileLimits::Refusal::Text)) {
        return;
    }
    switch (m_elements[m_elements.size() - 2]) {
    case ELEMENT_TRK:
    case ELEMENT_RTE:
        if (element == ELEMENT_NAME) {
            m_track->name = m_text;
        } else if (element == ELEMENT_DESC) {
            m_track->description = m_text;
        }
        break;
    case ELEMENT_WPT:
        if (!m_currentWaypoint) {
            break;
        }
        if (element == ELEMENT_NAME) {
            m_currentWaypoint->name = m_text;
        } else if (element == ELEMENT_DESC) {
            m_currentWaypoint->description = m_text;
        } else if (element == ELEMENT_ELE) {
            TrackFileSupport::parseFloat(m_text, m_currentWaypoint->altitude);
        } else if (element == ELEMENT_TIME) {
            m_currentWaypoint->time = TimeUtilities::getTimeStampForStandardTimeString(m_text.c_str());
        }
        break;
    case ELEMENT_TRKPT:
    case ELEMENT_RTEPT:
        if (!m_currentPoint) {
            break;
        }
        if (element == ELEMENT_ELE) {
            TrackFileSupport::parseFloat(m_text, m_currentPoint->altitude);
        } else if (element == ELEMENT_TIME) {
            m_currentPoint->time = TimeUtilities::getTimeStampForStandardTimeString(m_text.c_str());
        }
        break;
    default:
        break;
    }
    m_text.clear();
}

void GPXFileHandler::end_element(void* userData, const char* name)
{
    auto* handler = static_cast<GPXFileHandler*>(userData);
    // The empty-stack check keeps pop_back in endElement from running on an empty vector.
    if (!handler || !name || handler->m_elements.empty()) {
        return;
    }
    try {
        handler->endElement();
    } catch (...) {
        handler->m_limits.abortParse();
    }
}

void GPXFileHandler::endElement()
{
    // expat reports properly nested elements only, so the top of the stack is this one.
    const Element element = m_elements.back();
    switch (element) {
    case ELEMENT_WPT:
        // A waypoint uses up both a point and a waypoint allowance. If the points are used up, the
        // waypoint allowance is not touched.
        if (m_currentWaypoint && m_limits.take(m_limits.pointsLeft, 1, TrackFileLimits::Refusal::Points)
            && m_limits.take(m_limits.waypointsLeft, 1, TrackFileLimits::Refusal::Waypoints)) {
            m_track->waypoints.push_back(m_currentWaypoint);
        }
        m_currentWaypoint.reset();
        break;
    case ELEMENT_TRKPT:
    case ELEMENT_RTEPT:
        // A point outside any open segment is dropped without using up a point allowance.
        if (m_currentPoint && m_currentSegment
            && m_limits.take(m_limits.pointsLeft, 1, TrackFileLimits::Refusal::Points)) {
            m_currentSegment->points.push_back(m_currentPoint);
        }
        m_currentPoint.reset();
        break;
    case ELEMENT_TRKSEG:
    case ELEMENT_RTE:
        // trk has no case of its own: its segments were already added when each trkseg ended.
        if (m_currentSegment) {
            m_track->segments.push_back(m_currentSegment);
            m_currentSegment.reset();
        }
        break;
    case ELEMENT_NAME:
    case ELEMENT_DESC:
    case ELEMENT_ELE:
    case ELEMENT_TIME:
        finishText(element);
        break;
    default:
        break;
    }
    // The pop comes last so that finishText still finds the parent at size - 2.
    m_elements.pop_back();
}

void GPXFileHandler::keepPendingData()
{
    // A file cut off while recording still shows the way up to the cut. A point or
    // waypoint whose element did not end is left out: its elevation and time may be
    // missing, and an elevation of 0 would be a false drop to sea level.
    if (m_currentSegment && !m_currentSegment->points.empty()) {
        // An empty unfinished segment is dropped; one with points is kept even though its end tag
        // is missing.
        m_track->segments.push_back(m_currentSegment);
    }
    m_currentPoint.reset();
    m_currentSegment.reset();
    m_currentWaypoint.reset();
}

std::shared_ptr<GpsTrack> GPXFileHandler::loadFile(const std::string& path, std::string* reason)
{
    if (reason) {
        reason->clear();
    }
    TrackFileSupport::FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        return {};
    }
    auto handler = std::make_shared<GPXFileHandler>();
    // The file's base name is the default track name; a non-empty name inside trk or rte replaces
    // it.
    handler->m_track->name = TrackFileSupport::baseName(path);

    const TrackFileSupport::ParserPtr parser = TrackFileSupport::createParser(
        handler.get(), &GPXFileHandler::start_element, &GPXFileHandler::end_element, &GPXFileHandler::handle_data);
    if (!parser) {
        return {};
    }
    handler->m_limits.watch<GPXFileHandler, &GPXFileHandler::m_limits>(parser.get());

    // finish decides the outcome from the parse result, calling keepPendingData when partial data
    // is to be kept. When it refuses, the caller gets a null track.
    if (!handler->m_limits.finish(TrackFileSupport::parseFile(file.get(), parser.get()),
                                  [&handler] { handler->keepPendingData(); }, path, reason)) {
        return {};
    }
    return handler->m_track;
}

std::string GPXFileHandler::trackToGpx(const GpsTrack& track)
{
    std::string out;
    out.reserve(1024);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    out += "<gpx xmlns=\"";
    out += kGpxNamespace;
    out += "\" xmlns:gpxtpx=\"";
    out += kTrackPointExtensionNamespace;
    out += "\" version=\"1.1\" creator=\"";
    out += CREATOR;
    out += "\">\n";
    out += "<metadata>\n<name>";
    TrackFileSupport::appendEscaped(out, track.name);
    out += "</name>\n</metadata>\n";

    for (const auto& waypoint : track.waypoints) {
        // Null entries and positions that cannot be written are skipped, both here and for track
        // points.
        if (!waypoint || !TrackFileSupport::isWritablePosition(waypoint->latitude, waypoint->longitude)) {
            continue;
        }
        out += "<wpt";
        appendLatLon(out, waypoint->latitude, waypoint->longitude);
        out += ">\n";
        appendElevation(out, waypoint->altitude);
        appendTime(out, waypoint->time);
        TrackFileSupport::appendTextElement(out, "name", waypoint->name);
        TrackFileSupport::appendTextElement(out, "desc", waypoint->description);
        out += "</wpt>\n";
    }

    // The whole track becomes one trk element. Every segment becomes a trkseg, including an empty
    // one.
    out += "<trk>";
    TrackFileSupport::appendTextElement(out, "name", track.name);
    TrackFileSupport::appendTextElement(out, "desc", track.description);
    for (const auto& segment : track.segments) {
        if (!segment) {
            continue;
        }
        out += "<trkseg>\n";
        for (const auto& point : segment->points) {
            if (!point || !TrackFileSupport::isWritablePosition(point->latitude, point->longitude)) {
                continue;
            }
            out += "<trkpt";
            appendLatLon(out, point->latitude, point->longitude);
            out += ">\n";
            appendElevation(out, point->altitude);
            appendTime(out, point->time);
            // Speed is divided by 3.6, so a stored 36 becomes 10 in the extension. A negative or
            // non-finite speed means there is none.
            const bool hasSpeed = point->speed >= 0.0f && std::isfinite(point->speed);
            const bool hasCourse = point->course >= 0;
            if (hasSpeed || hasCourse) {
                out += "<extensions>\n<gpxtpx:TrackPointExtension>\n";
                if (hasSpeed) {
                    out += "<gpxtpx:speed>";
                    out += MapCore::CNumbers::format("%f", static_cast<double>(point->speed) / 3.6);
                    out += "</gpxtpx:speed>\n";
                }
                if (hasCourse) {
                    out += "<gpxtpx:course>";
                    // The course is taken modulo 360: 370 is written as 10.
                    out += MapCore::CNumbers::format("%d", point->course % 360);
                    out += "</gpxtpx:course>\n";
                }
                out += "</gpxtpx:TrackPointExtension>\n</extensions>\n";
            }
            out += "</trkpt>\n";
        }
        out += "</trkseg>\n";
    }
    out += "</trk>\n";
    out += "</gpx>";
    return out;
}

bool GPXFileHandler::saveTrackToFile(const std::string& path, const GpsTrack* track)
{
    if (!track) {
        // errno is set so that a caller reading it gets a reason for the failure, just as when the
        // write itself fails.
        errno = EINVAL;
        return false;
    }
    return TrackFileSupport::writeFile(path, trackToGpx(*track));
}

} // namespace MapTrack
