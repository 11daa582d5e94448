/*
 * Tests TrackManager::openFile and exportTrackToFile for GPX, KML and KMZ. The reader or writer is
 * picked by the last suffix, in any letter case, and never by the content. An opened track carries
 * its path in fileName and its bare file name in name, and exporting must leave the track
 * unchanged. Round trips are compared through TestSupport::expectSameTracks, both for a built
 * sample whose longitudes reach 180 and for every sample file in the test data folder when that
 * folder exists.
 */
#include "trackreader/GPXFileHandler.h"
#include "trackreader/KMLFileHandler.h"
#include "trackreader/TrackManager.h"
#include "trackreader/ZipArchiveExtractor.h"
#include "trackreader/support/TempDirectory.h"
#include "trackreader/support/TrackFileTestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

using MapTrack::GpsTrack;
using MapTrack::TrackManager;
using TestSupport::filesWithSuffix;
using TestSupport::TempDirectory;

namespace {

// One track point, so opening this as GPX gives a point count of 1.
const char* const kGpx = "<gpx><trk><trkseg><trkpt lat='47.5' lon='8.25'><ele>500</ele></trkpt></trkseg></trk></gpx>";
// Two lon,lat,ele tuples, so opening this as KML gives 2 points.
const char* const kKml = "<kml><Placemark><LineString><coordinates>8.25,47.5,500 8.5,47.75,510</coordinates>"
                         "</LineString></Placemark></kml>";

// Latitudes step by 0.123456789 to exercise precision. Longitudes run 179.9, 179.925, 179.95,
// 179.975 and 180.0, so the last point sits on the value the round-trip test says GPX writes as
// -180.
std::shared_ptr<GpsTrack> sampleTrack()
{
    auto track = std::make_shared<GpsTrack>();
    track->name = "Sample";
    auto segment = std::make_shared<MapTrack::TrackSegment>();
    for (int i = 0; i < 5; ++i) {
        segment->points.push_back(std::make_shared<MapTrack::TrackPoint>(47.0 + i * 0.123456789, 179.9 + i * 0.025,
                                                                         100.0f + i, 1400000000 + i, -1.0f, -1, 0.0f, -1));
    }
    track->segments.push_back(segment);
    // Set so that the export test can check afterwards that exporting left fileName alone.
    track->fileName = "/original/place.gpx";
    return track;
}

} // namespace

TEST(TrackFiles, OpenFileChoosesTheReaderBySuffixInAnyCase)
{
    TempDirectory tmp;
    // ".gpx" opens because the whole name is the suffix, while "gpx" without a dot does not.
    // "tour.kml.gpx" opens with the GPX reader, which finds no points in KML content.
    const struct {
        const char* name;
        const char* content;
        bool opens;
        size_t points;
    } cases[] = {
        {"Tour.GPX", kGpx, true, 1},
        {"tour.gpx", kGpx, true, 1},
        {"TOUR.Kml", kKml, true, 2},
        {"tour.kml", kKml, true, 2},
        {"tour.gpx.bak", kGpx, false, 0},
        {"tour", kGpx, false, 0},
        {"tour.txt", kKml, false, 0},
        {"gpx", kGpx, false, 0},
        {".gpx", kGpx, true, 1},
        {"tour.kml.gpx", kKml, true, 0}, // the suffix decides, not the content
    };
    for (const auto& c : cases) {
        const std::string path = tmp.file(c.name);
        ASSERT_TRUE(TestSupport::writeWholeFile(path, c.content));
        const auto track = TrackManager::openFile(path);
        ASSERT_EQ(static_cast<bool>(track), c.opens) << c.name;
        if (track) {
            EXPECT_EQ(track->fileName, path) << c.name;
            // The name is the file name without its folder, suffix included.
            EXPECT_EQ(track->name, c.name) << c.name;
            EXPECT_EQ(TestSupport::pointCount(*track), c.points) << c.name;
        }
    }
    // A missing file and an empty path both give a null track.
    EXPECT_FALSE(TrackManager::openFile(tmp.file("missing.gpx")));
    EXPECT_FALSE(TrackManager::openFile(""));

    // KMZ opening is checked on an exported file, since a KMZ must be a zip archive rather than
    // plain text.
    const auto track = sampleTrack();
    ASSERT_TRUE(TrackManager::exportTrackToFile(tmp.file("Export.KMZ"), track.get()));
    const auto kmz = TrackManager::openFile(tmp.file("Export.KMZ"));
    ASSERT_TRUE(kmz);
    EXPECT_EQ(kmz->fileName, tmp.file("Export.KMZ"));
    EXPECT_EQ(TestSupport::pointCount(*kmz), 5u);
}

TEST(TrackFiles, ExportWritesTheFormatOfTheSuffix)
{
    TempDirectory tmp;
    const auto track = sampleTrack();
    // GPX output starts with a standalone XML declaration and KML output with a plain one. KMZ
    // output is a zip archive, recognized by its leading signature bytes.
    const struct {
        const char* name;
        bool written;
        const char* startsWith;
    } cases[] = {
        {"out.gpx", true, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<gpx "},
        {"OUT.GPX", true, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<gpx "},
        {"out.KML", true, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml "},
        {"out.kmz", true, "PK\x03\x04"},
        {"out.Kmz", true, "PK\x03\x04"},
        {"out.txt", false, nullptr},
        {"out", false, nullptr},
        {"out.gpx.tmp", false, nullptr},
    };
    for (const auto& c : cases) {
        const std::string path = tmp.file(c.name);
        EXPECT_EQ(TrackManager::exportTrackToFile(path, track.get()), c.written) << c.name;
        if (c.written) {
            EXPECT_EQ(TestSupport::readWholeFile(path).compare(0, std::strlen(c.startsWith), c.startsWith), 0) << c.name;
        } else {
            // A refused suffix must not leave even an empty file behind.
            EXPECT_NE(::access(path.c_str(), F_OK), 0) << c.name << " must not be made";
        }
    }
    // Exporting only reads the track: fileName and name stay as sampleTrack set them.
    EXPECT_EQ(track->fileName, "/original/place.gpx") << "exporting leaves the track as it was";
    EXPECT_EQ(track->name, "Sample");
    // A null track and a missing target folder both make the export fail.
    EXPECT_FALSE(TrackManager::exportTrackToFile(tmp.file("null.gpx"), nullptr));
    EXPECT_FALSE(TrackManager::exportTrackToFile(tmp.file("missing/dir/out.gpx"), track.get()));

    // The KMZ export holds exactly one entry, doc.kml.
    std::vector<std::string> entries;
    ASSERT_TRUE(ZipArchiveExtractor::listEntries(tmp.file("out.kmz"), entries));
    EXPECT_EQ(entries, std::vector<std::string>{"doc.kml"});
}

TEST(TrackFiles, RoundTripsKeepCoordinates)
{
    TempDirectory tmp;
    const auto track = sampleTrack();
    // GPX -> KML -> GPX with a longitude crossing 180 (written as -180 in GPX).
    ASSERT_TRUE(TrackManager::exportTrackToFile(tmp.file("a.gpx"), track.get()));
    const auto fromGpx = TrackManager::openFile(tmp.file("a.gpx"));
    ASSERT_TRUE(fromGpx);
    // Only this direct GPX round trip is compared with both flags set; the comparisons after a
    // pass through KML use false for both.
    TestSupport::expectSameTracks(*track, *fromGpx, true, true, "gpx");
    ASSERT_TRUE(TrackManager::exportTrackToFile(tmp.file("b.kml"), fromGpx.get()));
    const auto fromKml = TrackManager::openFile(tmp.file("b.kml"));
    ASSERT_TRUE(fromKml);
    TestSupport::expectSameTracks(*track, *fromKml, false, false, "kml");
    ASSERT_TRUE(TrackManager::exportTrackToFile(tmp.file("c.gpx"), fromKml.get()));
    const auto back = TrackManager::openFile(tmp.file("c.gpx"));
    ASSERT_TRUE(back);
    TestSupport::expectSameTracks(*track, *back, false, false, "gpx-kml-gpx");
}

TEST(TrackFiles, SamplesSurviveGpxKmlGpxAndKmlKmzKml)
{
    const std::string dir = TestSupport::trackTestDataDir();
    // An empty data folder path means the samples are absent, so the test skips.
    if (dir.empty()) {
        GTEST_SKIP() << "test data folder " << TESSELIN_TESTDATA_DIR << " is absent";
    }
    for (const std::string& file : filesWithSuffix(dir, ".gpx")) {
        // A fresh TempDirectory for each file keeps one sample's exports from being opened for the
        // next.
        TempDirectory tmp;
        const auto original = TrackManager::openFile(dir + "/" + file);
        ASSERT_TRUE(original) << file;
        ASSERT_TRUE(TrackManager::exportTrackToFile(tmp.file("x.kml"), original.get())) << file;
        const auto viaKml = TrackManager::openFile(tmp.file("x.kml"));
        ASSERT_TRUE(viaKml) << file;
        ASSERT_TRUE(TrackManager::exportTrackToFile(tmp.file("x.gpx"), viaKml.get())) << file;
        const auto back = TrackManager::openFile(tmp.file("x.gpx"));
        ASSERT_TRUE(back) << file;
        TestSupport::expectSameTracks(*original, *back, false, false, file);
    }
    for (const std::string& file : filesWithSuffix(dir, ".kml")) {
        TempDirectory tmp;
        const auto original = TrackManager::openFile(dir + "/" + file);
        ASSERT_TRUE(original) << file;
        ASSERT_TRUE(TrackManager::exportTrackToFile(tmp.file("x.kmz"), original.get())) << file;
        const auto viaKmz = TrackManager::openFile(tmp.file("x.kmz"));
        ASSERT_TRUE(viaKmz) << file;
        ASSERT_TRUE(TrackManager::exportTrackToFile(tmp.file("x.kml"), viaKmz.get())) << file;
        const auto back = TrackManager::openFile(tmp.file("x.kml"));
        ASSERT_TRUE(back) << file;
        TestSupport::expectSameTracks(*original, *back, false, false, file);
        // Only the KML samples also have their segment names compared, after the pass through KMZ
        // and back.
        ASSERT_EQ(back->segments.size(), original->segments.size());
        for (size_t i = 0; i < back->segments.size(); ++i) {
            EXPECT_EQ(back->segments[i]->name, original->segments[i]->name) << file;
        }
    }
}
