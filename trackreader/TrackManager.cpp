/*
 * Chooses the GPX or KML reader or writer by the path's suffix, compared case-insensitively, and
 * passes the path on; opening also stamps the path into the returned track and, after a failed
 * read, hands freed memory back to the system.
 */
#include "trackreader/TrackManager.h"

#include "core/FreedMemory.h"
#include "trackreader/GPXFileHandler.h"
#include "trackreader/KMLFileHandler.h"
#include "trackreader/TrackFileSupport.h"

#include <cerrno>

namespace MapTrack {

std::shared_ptr<GpsTrack> TrackManager::openFile(const std::string& path, std::string* reason)
{
    if (reason) {
        reason->clear();
    }
    std::shared_ptr<GpsTrack> track;
    if (TrackFileSupport::hasSuffix(path, ".gpx")) {
        track = GPXFileHandler::loadFile(path, reason);
    } else if (TrackFileSupport::hasSuffix(path, ".kml") || TrackFileSupport::hasSuffix(path, ".kmz")) {
        track = KMLFileHandler::loadFile(path, reason);
    } else {
        // Another suffix returns the empty pointer at once: no reader touches the file system and
        // no memory is given back.
        return track;
    }
    if (track) {
        track->fileName = path;
    } else {
        // A refused file may have been read up to its limits: hundreds of megabytes that
        // the allocator would otherwise keep.
        MapCore::FreedMemory::giveBack();
    }
    return track;
}

bool TrackManager::exportTrackToFile(const std::string& path, const GpsTrack* track)
{
    if (!track) {
        errno = EINVAL;
        return false;
    }
    if (TrackFileSupport::hasSuffix(path, ".gpx")) {
        return GPXFileHandler::saveTrackToFile(path, track);
    }
    if (TrackFileSupport::hasSuffix(path, ".kml") || TrackFileSupport::hasSuffix(path, ".kmz")) {
        return KMLFileHandler::saveTrackToFile(path, track);
    }
    // EINVAL, as for a null track, marks a refused suffix apart from the errno a failed write
    // leaves.
    errno = EINVAL;
    return false;
}

} // namespace MapTrack
