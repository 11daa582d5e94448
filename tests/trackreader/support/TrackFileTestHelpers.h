#pragma once

#include "core/GpsTrack.h"

#include <string>
#include <vector>

namespace TestSupport {

// Folder of the outside track samples, or "" when it is absent.
std::string trackTestDataDir();

// Runs "xmllint --noout --schema" on the file; the message of a failure goes to `log`.
// False with an explanatory log when xmllint itself is missing.
bool xmllintAvailable();
bool validateWithSchema(const std::string& file, const std::string& schema, std::string& log);
std::string gpxSchemaPath();

// Compares two tracks point by point: same segment and point counts, positions within
// 1e-8 degrees (longitudes -180 and 180 count as equal), altitudes within 1e-3 m and,
// with compareTimes, equal times (all times of 0 or less mean none). Waypoints are compared when compareWaypoints is set.
void expectSameTracks(const MapTrack::GpsTrack& expected, const MapTrack::GpsTrack& actual, bool compareTimes,
                      bool compareWaypoints, const std::string& label);

// Total number of points over all segments.
size_t pointCount(const MapTrack::GpsTrack& track);

// Names of the files in the folder that end with the suffix (case-sensitive), in the
// order the folder lists them; empty when the folder cannot be read.
std::vector<std::string> filesWithSuffix(const std::string& dir, const std::string& suffix);

} // namespace TestSupport
