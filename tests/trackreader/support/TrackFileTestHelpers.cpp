/*
 * Helpers for the track reader tests. They find the sample data folder and the GPX schema from
 * build-time paths, run xmllint through the shell to check written files, compare two GpsTrack
 * objects with gtest assertions and tolerances, and list folder entries by name suffix.
 */
#include "trackreader/support/TrackFileTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <dirent.h>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

namespace TestSupport {

std::string trackTestDataDir()
{
    const std::string dir = std::string(TESSELIN_TESTDATA_DIR) + "/tracks";
    // An unreadable folder gives "", so tests can skip instead of failing.
    return ::access(dir.c_str(), R_OK) == 0 ? dir : std::string();
}

bool xmllintAvailable()
{
    // std::system returns 0 only when the shell ran xmllint and it exited with status 0.
    return std::system("xmllint --version > /dev/null 2>&1") == 0;
}

std::string gpxSchemaPath()
{
    return std::string(TESSELIN_SOURCE_DIR) + "/tests/trackreader/data/gpx11-subset.xsd";
}

bool validateWithSchema(const std::string& file, const std::string& schema, std::string& log)
{
    // The paths are put in single quotes so that spaces in them survive the shell. 2>&1 sends
    // xmllint's messages into the pipe, and from there into log.
    const std::string command = "xmllint --noout --schema '" + schema + "' '" + file + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        log = "cannot run xmllint";
        return false;
    }
    char buffer[4096];
    log.clear();
    while (size_t got = std::fread(buffer, 1, sizeof(buffer), pipe)) {
        log.append(buffer, got);
    }
    const int status = ::pclose(pipe);
    // True only when xmllint ended normally with status 0. A signal or a nonzero exit counts as
    // failure.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

namespace {

double longitudeDifference(double a, double b)
{
    // For example, 179.9 and -179.9 give d = 359.8, which becomes 0.2.
    double d = std::fabs(a - b);
    if (d > 180.0) {
        d = 360.0 - d; // -180 and 180 are one meridian
    }
    return d;
}

// Times of 0 or less all mean "no time".
int64_t knownTime(int64_t time)
{
    // For example, times of -1 and 0 both become 0 and compare equal.
    return time > 0 ? time : 0;
}

} // namespace

void expectSameTracks(const MapTrack::GpsTrack& expected, const MapTrack::GpsTrack& actual, bool compareTimes,
                      bool compareWaypoints, const std::string& label)
{
    // ASSERT returns from the function at once, so the indexing below never runs past the shorter
    // vector.
    ASSERT_EQ(expected.segments.size(), actual.segments.size()) << label;
    for (size_t s = 0; s < expected.segments.size(); ++s) {
        const auto& a = expected.segments[s]->points;
        const auto& b = actual.segments[s]->points;
        ASSERT_EQ(a.size(), b.size()) << label << " segment " << s;
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_NEAR(a[i]->latitude, b[i]->latitude, 1e-8) << label << " segment " << s << " point " << i;
            EXPECT_LE(longitudeDifference(a[i]->longitude, b[i]->longitude), 1e-8)
                << label << " segment " << s << " point " << i << ": " << a[i]->longitude << " vs " << b[i]->longitude;
            EXPECT_NEAR(a[i]->altitude, b[i]->altitude, 1e-3) << label << " segment " << s << " point " << i;
            if (compareTimes) {
                EXPECT_EQ(knownTime(a[i]->time), knownTime(b[i]->time)) << label << " segment " << s << " point " << i;
            }
        }
    }
    if (!compareWaypoints) {
        return;
    }
    // Waypoints are matched by position in the list, so both tracks must hold them in the same
    // order.
    ASSERT_EQ(expected.waypoints.size(), actual.waypoints.size()) << label;
    for (size_t i = 0; i < expected.waypoints.size(); ++i) {
        const auto& a = *expected.waypoints[i];
        const auto& b = *actual.waypoints[i];
        EXPECT_NEAR(a.latitude, b.latitude, 1e-8) << label << " waypoint " << i;
        EXPECT_LE(longitudeDifference(a.longitude, b.longitude), 1e-8) << label << " waypoint " << i;
        EXPECT_NEAR(a.altitude, b.altitude, 1e-3) << label << " waypoint " << i;
        EXPECT_EQ(a.name, b.name) << label << " waypoint " << i;
        EXPECT_EQ(a.description, b.description) << label << " waypoint " << i;
        if (compareTimes) {
            EXPECT_EQ(knownTime(a.time), knownTime(b.time)) << label << " waypoint " << i;
        }
    }
}

size_t pointCount(const MapTrack::GpsTrack& track)
{
    size_t count = 0;
    for (const auto& segment : track.segments) {
        count += segment->points.size();
    }
    return count;
}

std::vector<std::string> filesWithSuffix(const std::string& dir, const std::string& suffix)
{
    std::vector<std::string> files;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            // The name must be longer than the suffix, so a file named exactly ".gpx" is not
            // listed when the suffix is ".gpx".
            if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
                files.push_back(name);
            }
        }
        ::closedir(d);
    }
    return files;
}

} // namespace TestSupport
