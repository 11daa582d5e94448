// Runs out of memory inside the readers' XML call-backs and while a track is put on the
// map, and counts what the readers allocate. This program replaces the global allocation
// functions, so it holds nothing else.
#include "core/GpsTrack.h"
#include "core/TrackWayPoint.h"
#include "mapview/support/CoreApplication.h"
#include "mapview/support/TestMapView.h"
#include "trackreader/GPXFileHandler.h"
#include "trackreader/KMLFileHandler.h"
#include "trackreader/TrackFileSupport.h"
#include "trackreader/TrackManager.h"
#include "trackreader/support/TempDirectory.h"
#include "trackreader/support/ZipFixtureWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

namespace {

// While set, allocations in this size window fail: large enough to spare the small
// objects of gtest and the models, small enough to spare the readers' file buffer.
std::atomic<bool> g_failLargeAllocations{false};
constexpr size_t kFailFrom = 512 * 1024;
constexpr size_t kFailBelow = 4 * 1024 * 1024;

// Allocations made while counting is on.
std::atomic<bool> g_countAllocations{false};
std::atomic<size_t> g_allocations{0};

void* allocate(size_t size)
{
    if (g_countAllocations) {
        ++g_allocations;
    }
    if (g_failLargeAllocations && size >= kFailFrom && size < kFailBelow) {
        throw std::bad_alloc();
    }
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}

class FailingLargeAllocations {
public:
    FailingLargeAllocations() { g_failLargeAllocations = true; }
    ~FailingLargeAllocations() { g_failLargeAllocations = false; }
    FailingLargeAllocations(const FailingLargeAllocations&) = delete;
    FailingLargeAllocations& operator=(const FailingLargeAllocations&) = delete;
};

} // namespace

void* operator new(size_t size)
{
    return allocate(size);
}
void* operator new[](size_t size)
{
    return allocate(size);
}
void operator delete(void* memory) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, size_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, size_t) noexcept
{
    std::free(memory);
}

TEST(TrackFileAllocationFailure, ReadersGiveNoTrackInsteadOfUnwindingThroughTheParser)
{
    const std::string text(900 * 1024, 't'); // below the text limit, above kFailFrom
    // Files larger than kFailBelow, so that only the texts kept in the call-backs fail,
    // not the buffer that the file is read into.
    const std::string padding = "<!--" + std::string(kFailBelow, ' ') + "-->";
    TestSupport::TempDirectory tmp;
    const std::string gpx = tmp.file("big.gpx");
    const std::string kml = tmp.file("big.kml");
    ASSERT_TRUE(TestSupport::writeWholeFile(
        gpx, "<gpx><trk><name>" + text + "</name><trkseg><trkpt lat='1' lon='2'/></trkseg></trk>" + padding + "</gpx>"));
    ASSERT_TRUE(TestSupport::writeWholeFile(kml, "<kml><Placemark><description>" + text
                                                     + "</description><LineString><coordinates>1,2,3</coordinates>"
                                                       "</LineString></Placemark>"
                                                     + padding + "</kml>"));

    {
        FailingLargeAllocations failing;
        std::shared_ptr<MapTrack::GpsTrack> track;
        EXPECT_NO_THROW(track = MapTrack::GPXFileHandler::loadFile(gpx));
        EXPECT_FALSE(track);
        EXPECT_NO_THROW(track = MapTrack::KMLFileHandler::loadFile(kml));
        EXPECT_FALSE(track);
    }

    const auto gpxTrack = MapTrack::GPXFileHandler::loadFile(gpx);
    ASSERT_TRUE(gpxTrack);
    EXPECT_EQ(gpxTrack->name.size(), text.size());
    const auto kmlTrack = MapTrack::KMLFileHandler::loadFile(kml);
    ASSERT_TRUE(kmlTrack);
    ASSERT_EQ(kmlTrack->segments.size(), 1u);
    EXPECT_EQ(kmlTrack->segments[0]->points.size(), 1u);
}

// Every point is an allocation of its own: a file far past the limit costs the reader
// about as many allocations as the limit, not as the file's points.
TEST(TrackFileAllocationFailure, ReadingStopsAtThePointLimit)
{
    constexpr size_t kLimit = 100;
    constexpr size_t kPoints = 20000;
    std::string gpx = "<gpx><trk><trkseg>";
    std::string coordinates;
    for (size_t i = 0; i < kPoints; ++i) {
        gpx += "<trkpt lat='47.5' lon='8.25'/>\n";
        coordinates += "8.25,47.5,500\n";
    }
    gpx += "</trkseg></trk></gpx>";
    const std::string kml = "<kml><Placemark><LineString><coordinates>" + coordinates
        + "</coordinates></LineString></Placemark></kml>";
    TestSupport::ZipFixtureWriter kmz;
    kmz.addFile("doc.kml", kml);
    TestSupport::TempDirectory tmp;
    ASSERT_TRUE(TestSupport::writeWholeFile(tmp.file("many.gpx"), gpx));
    ASSERT_TRUE(TestSupport::writeWholeFile(tmp.file("many.kml"), kml));
    ASSERT_TRUE(TestSupport::writeWholeFile(tmp.file("many.kmz"), kmz.bytes()));

    MapTrack::TrackFileSupport::setPointLimitForTests(kLimit);
    for (const char* name : {"many.gpx", "many.kml", "many.kmz"}) {
        SCOPED_TRACE(name);
        const std::string path = tmp.file(name);
        g_allocations = 0;
        g_countAllocations = true;
        const auto track = MapTrack::TrackManager::openFile(path);
        g_countAllocations = false;
        EXPECT_FALSE(track);
        EXPECT_LT(g_allocations.load(), 10 * kLimit);
    }
    MapTrack::TrackFileSupport::setPointLimitForTests(MapTrack::TrackFileSupport::kMaxPoints);
}

// A track's overlay takes an object for every segment and waypoint: when memory runs out
// while it is made, the track stays off the map and the program goes on.
TEST(TrackFileAllocationFailure, ATrackThatDoesNotFitStaysOffTheMap)
{
    MapGeneratorTest::ensureCoreApplication();
    MapGeneratorTest::TestMapView view(200, 150);
    const size_t overlays = view.overlays.size();
    MapTrack::TrackManager manager(&view);
    auto track = std::make_shared<MapTrack::GpsTrack>();
    // The list of so many items needs a block of the size that fails.
    for (int i = 0; i < 60000; ++i) {
        track->waypoints.push_back(std::make_shared<MapTrack::TrackWayPoint>(48.2, 16.37, 0.0f, 0, "", "", -1, true));
    }
    {
        FailingLargeAllocations failing;
        EXPECT_NO_THROW(manager.displayTrack(track, nullptr, nullptr, false, nullptr));
    }
    EXPECT_TRUE(manager.displayedTracks.empty());
    EXPECT_EQ(view.overlays.size(), overlays);

    manager.displayTrack(track, nullptr, nullptr, false, nullptr);
    EXPECT_EQ(manager.displayedTracks.size(), 1u);
    EXPECT_EQ(view.overlays.size(), overlays + 1);
}
