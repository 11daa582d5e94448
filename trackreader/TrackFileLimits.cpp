/*
 * Counts what one reading of a track file takes against TrackFileSupport's bounds. take and
 * allowsDepth call refuse when a bound is passed, and refuse keeps the first reason and stops the
 * expat parser through abortParse. finish turns the parse result and that state into whether the
 * track stands and which message the user sees.
 */
#include "trackreader/TrackFileLimits.h"

#include "core/CNumbers.h"

namespace MapTrack {

namespace {

// None has no message, and Text states its bound in whole MiB.
std::string refusalReason(const std::string& path, TrackFileLimits::Refusal refusal)
{
    using Refusal = TrackFileLimits::Refusal;
    using S = TrackFileSupport;
    const std::string file = "The file \"" + S::baseName(path) + "\" ";
    switch (refusal) {
    case Refusal::None:
        break;
    case Refusal::Points:
        return S::tooManyPointsReason(path);
    case Refusal::Waypoints:
        return file + "holds more than " + MapCore::CNumbers::groupedDigits(S::kMaxWaypoints)
            + " waypoints, the most this program reads.";
    case Refusal::Segments:
        return file + "holds more than " + MapCore::CNumbers::groupedDigits(S::kMaxSegments)
            + " tracks, routes and track segments, the most this program reads.";
    case Refusal::Placemarks:
        return file + "holds more than " + MapCore::CNumbers::groupedDigits(S::kMaxSegments)
            + " placemarks, the most this program reads.";
    case Refusal::Text:
        return file + "holds more than " + std::to_string(S::kMaxText / (1024 * 1024))
            + " MiB of names and descriptions, the most this program reads.";
    case Refusal::Depth:
        return file + "nests elements more than " + MapCore::CNumbers::groupedDigits(S::kMaxDepth)
            + " deep, the most this program reads.";
    case Refusal::Declarations:
        return file + "declares entities or attribute defaults of its own, which this program does not read.";
    }
    return {};
}

} // namespace

void TrackFileLimits::abortParse()
{
    m_failed = true;
    // Before watch there is no parser, so only the flag is set; XML_FALSE makes the stop final
    // rather than resumable.
    if (m_parser) {
        XML_StopParser(m_parser, XML_FALSE);
    }
}

void TrackFileLimits::refuse(Refusal refusal)
{
    // The parser may report a little more after it was stopped; the first reason stands.
    if (m_refusal == Refusal::None) {
        m_refusal = refusal;
    }
    abortParse();
}

bool TrackFileLimits::take(size_t& left, size_t count, Refusal refusal)
{
    // Taking exactly what is left passes: left 3 and count 3 leave 0, and the next count of 1 is
    // refused.
    if (count > left) {
        refuse(refusal);
        return false;
    }
    left -= count;
    return true;
}

bool TrackFileLimits::allowsDepth(size_t depth)
{
    if (depth > TrackFileSupport::kMaxDepth) {
        refuse(Refusal::Depth);
        return false;
    }
    return true;
}

bool TrackFileLimits::finish(TrackFileSupport::ParseResult result, const std::function<void()>& keepPending,
                             const std::string& path, std::string* reason)
{
    // keepPending runs before the test below, so data it keeps that passes a limit still fails the
    // reading.
    if (result == TrackFileSupport::ParseResult::ParseError && !m_failed) {
        keepPending();
    }
    if (result != TrackFileSupport::ParseResult::ReadError && !m_failed) {
        return true;
    }
    // m_refusal stays None after a read error or running out of memory, which gives an empty
    // reason.
    if (reason) {
        *reason = refusalReason(path, m_refusal);
    }
    return false;
}

} // namespace MapTrack
