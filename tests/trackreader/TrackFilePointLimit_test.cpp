// A track file with more points than the readers take is refused with a reason that
// names the limit; one at the limit opens whole. The limit is lowered here so that the
// files stay small.
#include "trackreader/TrackFileSupport.h"
#include "trackreader/TrackManager.h"
#include "trackreader/support/TempDirectory.h"
#include "trackreader/support/TrackFileTestHelpers.h"
#include "trackreader/support/ZipFixtureWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using MapTrack::TrackFileSupport;
using MapTrack::TrackManager;
using TestSupport::TempDirectory;

namespace {

constexpr size_t kLimit = 300;

std::string repeated(const std::string& piece, size_t count)
{
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        out += piece;
    }
    return out;
}

std::string gpxTrackPoints(size_t points)
{
    return "<gpx><trk><trkseg>" + repeated("<trkpt lat='47.5' lon='8.25'><ele>500</ele></trkpt>\n", points)
        + "</trkseg></trk></gpx>";
}

// Waypoints, route points and track points in two segments add up; a point without a
// position is no point.
std::string gpxMixed(size_t points)
{
    const size_t waypoints = points / 3;
    const size_t routePoints = points / 3;
    const size_t trackPoints = points - waypoints - routePoints;
    return "<gpx>" + repeated("<wpt lat='47.5' lon='8.25'><name>Hut</name></wpt>\n", waypoints) + "<rte>"
        + repeated("<rtept lat='47.5' lon='8.25'/>\n", routePoints) + "</rte><trk><trkseg>"
        + "<trkpt lat='north' lon='8.25'/>" + repeated("<trkpt lat='47.5' lon='8.25'/>\n", trackPoints)
        + "</trkseg></trk></gpx>";
}

std::string kmlDocument(const std::string& placemarks)
{
    return "<?xml version='1.0'?><kml><Document>" + placemarks + "</Document></kml>";
}

std::string placemarkWith(const std::string& coordinates)
{
    return "<Placemark><LineString><coordinates>" + coordinates + "</coordinates></LineString></Placemark>";
}

// One tuple a line, with a tuple out of range that is no point.
std::string kmlLine(size_t points)
{
    return kmlDocument(placemarkWith("200,47.5,0\n" + repeated("8.25,47.5,500\n", points)));
}

// All tuples in one comma run: a single group of the coordinates text.
std::string kmlOneGroup(size_t points)
{
    std::string group = repeated("8.25,47.5,500,", points);
    group.pop_back();
    return kmlDocument(placemarkWith(group));
}

std::string kmlTwoPlacemarks(size_t points)
{
    return kmlDocument(placemarkWith(repeated("8.25,47.5 ", points / 2))
                       + placemarkWith(repeated("8.25,47.5 ", points - points / 2)));
}

// Cut off inside the last tuple: the whole tuples before the cut are read.
std::string kmlCutOff(size_t points)
{
    return "<kml><Placemark><LineString><coordinates>" + repeated("8.25,47.5,500,", points) + "8.25,47";
}

std::string kmzLine(size_t points)
{
    TestSupport::ZipFixtureWriter zip;
    TestSupport::ZipFixtureWriter::Entry entry;
    entry.name = "doc.kml";
    entry.data = kmlLine(points);
    entry.deflate = true;
    zip.addEntry(entry);
    return zip.bytes();
}

class TrackFilePointLimit : public ::testing::Test {
protected:
    void SetUp() override { TrackFileSupport::setPointLimitForTests(kLimit); }
    void TearDown() override { TrackFileSupport::setPointLimitForTests(TrackFileSupport::kMaxPoints); }
};

} // namespace

TEST_F(TrackFilePointLimit, OnePointPastTheLimitIsRefusedWithItAndTheLimitItselfOpens)
{
    const struct {
        const char* name;
        std::function<std::string(size_t)> content;
    } cases[] = {
        {"track points.gpx", gpxTrackPoints}, {"mixed.gpx", gpxMixed},         {"line.kml", kmlLine},
        {"one group.kml", kmlOneGroup},       {"two placemarks.kml", kmlTwoPlacemarks},
        {"cut off.kml", kmlCutOff},           {"archive.kmz", kmzLine},
    };
    TempDirectory tmp;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = tmp.file(c.name);

        // Refused first, so that a count left over from this file would show in the next.
        ASSERT_TRUE(TestSupport::writeWholeFile(path, c.content(kLimit + 1)));
        std::string reason = "stale";
        EXPECT_FALSE(TrackManager::openFile(path, &reason));
        EXPECT_EQ(reason, "The file \"" + std::string(c.name) + "\" holds more than 300 points, the most this "
                                                                "program reads.");

        ASSERT_TRUE(TestSupport::writeWholeFile(path, c.content(kLimit)));
        reason = "stale";
        const auto track = TrackManager::openFile(path, &reason);
        ASSERT_TRUE(track);
        EXPECT_EQ(TestSupport::pointCount(*track) + track->waypoints.size(), kLimit);
        EXPECT_EQ(reason, "");
    }
}

TEST_F(TrackFilePointLimit, ReasonNamesTheFileAndTheLimitWithItsDigitsGrouped)
{
    const struct {
        size_t limit;
        const char* shown;
    } cases[] = {{TrackFileSupport::kMaxPoints, "5,000,000"}, {999, "999"}, {1000, "1,000"}, {123456, "123,456"}};
    for (const auto& c : cases) {
        TrackFileSupport::setPointLimitForTests(c.limit);
        EXPECT_EQ(TrackFileSupport::tooManyPointsReason("/home/me/tracks/Tour 1.kmz"),
                  std::string("The file \"Tour 1.kmz\" holds more than ") + c.shown
                      + " points, the most this program reads.");
    }
}
