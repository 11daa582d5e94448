#pragma once

#include "trackreader/TrackFileSupport.h"

#include <expat.h>

#include <cstddef>
#include <functional>
#include <string>

namespace MapTrack {

// What one reading of a track file may still take from it, counted while the file is
// parsed (the bounds are TrackFileSupport's). A reader holds one; when the file passes a
// bound, or memory runs out inside a call-back, it stops the parser and keeps the first
// reason for the message the user sees.
class TrackFileLimits {
public:
    // Why a reader refused a file.
    enum class Refusal { None, Points, Waypoints, Segments, Placemarks, Text, Depth, Declarations };

    // What the file may still add: points (waypoints among them), waypoints, segments (GPX
    // tracks, routes and track segments, or KML placemarks) and bytes of names and
    // descriptions.
    size_t pointsLeft = TrackFileSupport::pointLimit();
    size_t waypointsLeft = TrackFileSupport::kMaxWaypoints;
    size_t segmentsLeft = TrackFileSupport::kMaxSegments;
    size_t textLeft = TrackFileSupport::kMaxText;

    // Stops the parser at a limit from now on, and refuses the file at its first entity or
    // attribute-list declaration. An entity lets three bytes stand for hundreds, again and
    // again (a name, a run of segments), and a default attribute is added to every element
    // of its name, so a file of a few megabytes could cost gigabytes or minutes whatever
    // else is bounded; no program that records or plans tracks writes either. The
    // parser's user data is the Handler whose member `limits` this is.
    template <class Handler, TrackFileLimits Handler::*limits>
    void watch(XML_Parser parser)
    {
        m_parser = parser;
        XML_SetEntityDeclHandler(parser, [](void* handler, const XML_Char*, int, const XML_Char*, int,
                                            const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*) {
            (static_cast<Handler*>(handler)->*limits).refuse(Refusal::Declarations);
        });
        XML_SetAttlistDeclHandler(parser, [](void* handler, const XML_Char*, const XML_Char*, const XML_Char*,
                                             const XML_Char*, int) {
            (static_cast<Handler*>(handler)->*limits).refuse(Refusal::Declarations);
        });
    }
    XML_Parser parser() const { return m_parser; }

    // Stops the parser for good: the reading fails (memory ran out inside a call-back).
    void abortParse();
    // Stops the parser for a limit the file passed.
    void refuse(Refusal refusal);
    // Takes count from left; false, with the file refused for the reason, when fewer are
    // left.
    bool take(size_t& left, size_t count, Refusal refusal);
    // False, with the file refused, when an element opened at this depth nests deeper than
    // TrackFileSupport::kMaxDepth.
    bool allowsDepth(size_t depth);
    bool failed() const { return m_failed; }

    // The end of a reading, given what parsing the file gave: true when what was read
    // stands. Nothing does after a read error or once the reading failed; after malformed
    // XML what was read before does, once keepPending has kept what the reader held of the
    // element under way (within the limits too). When nothing stands, reason, when given,
    // says which limit the file passed, naming the file and the limit; it is empty for
    // the other failures.
    bool finish(TrackFileSupport::ParseResult result, const std::function<void()>& keepPending,
                const std::string& path, std::string* reason);

private:
    XML_Parser m_parser = nullptr;
    bool m_failed = false;
    Refusal m_refusal = Refusal::None;
};

} // namespace MapTrack
