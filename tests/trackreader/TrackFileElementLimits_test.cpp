// Elements a track file can repeat are bounded as its points are: segments and
// placemarks, the text of names and descriptions, nesting, and declarations that make a
// few bytes stand for many. A refused file names its limit, and the memory reading it
// took is handed back.
#include "core/FreedMemory.h"
#include "trackreader/TrackFileSupport.h"
#include "trackreader/TrackManager.h"
#include "trackreader/support/TempDirectory.h"
#include "trackreader/support/TrackFileTestHelpers.h"
#include "trackreader/support/ZipFixtureWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

using MapTrack::TrackFileSupport;
using MapTrack::TrackManager;
using TestSupport::TempDirectory;

namespace {

// Joins count copies of piece; reserving once spares the string from growing again and again for
// large counts.
std::string copies(const std::string& piece, size_t count)
{
    std::string out;
    out.reserve(piece.size() * count);
    for (size_t i = 0; i < count; ++i) {
        out += piece;
    }
    return out;
}

// A one-entry KMZ whose doc.kml is stored deflated.
std::string kmzHolding(const std::string& document)
{
    TestSupport::ZipFixtureWriter zip;
    TestSupport::ZipFixtureWriter::Entry entry;
    entry.name = "doc.kml";
    entry.data = document;
    entry.deflate = true;
    zip.addEntry(entry);
    return zip.bytes();
}

// `count` tracks, routes and track segments; all but the track become segments.
std::string gpxSegments(size_t count)
{
    // Needs count >= 2; count 3 gives one rte, one trk and one trkseg.
    return "<gpx><rte/><trk><name>T</name>" + copies("<trkseg/>", count - 2) + "</trk></gpx>";
}

std::string gpxWaypoints(size_t count)
{
    return "<gpx>" + copies("<wpt lat='1' lon='2'/>", count) + "</gpx>";
}

std::string kmlPlacemarks(size_t count)
{
    return "<kml><Document>" + copies("<Placemark/>", count) + "</Document></kml>";
}

// Elements of `bytes` characters of text in all, none longer than one element keeps.
std::string textPieces(size_t bytes, const std::string& open, const std::string& close)
{
    std::string out;
    while (bytes > 0) {
        // For bytes of 2.5 times kMaxElementText this makes three elements, two full and one half;
        // bytes 0 gives an empty string.
        const size_t piece = std::min(bytes, TrackFileSupport::kMaxElementText);
        out += open + std::string(piece, 'x') + close;
        bytes -= piece;
    }
    return out;
}

// Names and descriptions of `bytes` bytes in all: the track's name, then waypoints'.
std::string gpxText(size_t bytes)
{
    // The track name "T" is one byte, so the descriptions carry bytes - 1 and the total is bytes;
    // bytes must be at least 1.
    return "<gpx>" + textPieces(bytes - 1, "<wpt lat='1' lon='2'><desc>", "</desc></wpt>")
        + "<trk><name>T</name><trkseg><trkpt lat='1' lon='2'/></trkseg></trk></gpx>";
}

std::string kmlText(size_t bytes)
{
    // The first placemark holds the one-byte name and the only line; each later placemark carries
    // one description piece.
    return "<kml><Document><Placemark><name>T</name><LineString><coordinates>2,1,0</coordinates></LineString>"
           "</Placemark>"
        + textPieces(bytes - 1, "<Placemark><description>", "</description></Placemark>") + "</Document></kml>";
}

// The root and `depth - 1` elements inside it, each in the one before.
std::string nestedIn(const char* root, size_t depth)
{
    // Depth 3 gives "<gpx><x><x></x></x></gpx>".
    return std::string("<") + root + ">" + copies("<x>", depth - 1) + copies("</x>", depth - 1) + "</" + root
        + ">";
}

std::string reasonFor(const std::string& file, const std::string& what)
{
    return "The file \"" + file + "\" " + what;
}

} // namespace

TEST(TrackFileElementLimits, OnePastALimitIsRefusedWithItAndTheLimitItselfOpens)
{
    const size_t segments = TrackFileSupport::kMaxSegments;
    const size_t text = TrackFileSupport::kMaxText;
    const size_t depth = TrackFileSupport::kMaxDepth;
    // The refusal texts spell out the limits as numbers, so they have to change with the constants
    // they belong to.
    const struct {
        const char* name;
        size_t limit;
        std::function<std::string(size_t)> content;
        const char* refused;
        size_t segmentsAtLimit;
    } cases[] = {
        {"segments.gpx", segments, gpxSegments,
         "holds more than 100,000 tracks, routes and track segments, the most this program reads.", segments - 1},
        {"waypoints.gpx", TrackFileSupport::kMaxWaypoints, gpxWaypoints,
         "holds more than 100,000 waypoints, the most this program reads.", 0},
        {"placemarks.kml", segments, kmlPlacemarks, "holds more than 100,000 placemarks, the most this program reads.",
         segments},
        {"placemarks.kmz", segments, [](size_t count) { return kmzHolding(kmlPlacemarks(count)); },
         "holds more than 100,000 placemarks, the most this program reads.", segments},
        {"text.gpx", text, gpxText, "holds more than 64 MiB of names and descriptions, the most this program reads.",
         1},
        {"text.kml", text, kmlText, "holds more than 64 MiB of names and descriptions, the most this program reads.",
         1 + text / TrackFileSupport::kMaxElementText},
        {"nested.gpx", depth, [](size_t count) { return nestedIn("gpx", count); },
         "nests elements more than 1,000 deep, the most this program reads.", 0},
        {"nested.kml", depth, [](size_t count) { return nestedIn("kml", count); },
         "nests elements more than 1,000 deep, the most this program reads.", 0},
    };
    TempDirectory tmp;
    // Each case writes one item past its limit and expects refusal with its reason, then exactly
    // the limit and expects a track with segmentsAtLimit segments.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = tmp.file(c.name);

        ASSERT_TRUE(TestSupport::writeWholeFile(path, c.content(c.limit + 1)));
        // Preset so the checks prove that openFile writes the reason on refusal and clears it on
        // success.
        std::string reason = "stale";
        EXPECT_FALSE(TrackManager::openFile(path, &reason));
        EXPECT_EQ(reason, reasonFor(c.name, c.refused));

        ASSERT_TRUE(TestSupport::writeWholeFile(path, c.content(c.limit)));
        reason = "stale";
        const auto track = TrackManager::openFile(path, &reason);
        ASSERT_TRUE(track);
        // The waypoint and nesting files yield no segments, and the GPX text file only its one
        // track.
        EXPECT_EQ(track->segments.size(), c.segmentsAtLimit);
        EXPECT_EQ(reason, "");
    }
}

TEST(TrackFileElementLimits, EntityAndAttributeDeclarationsAreRefusedOtherDeclarationsRead)
{
    // The one point each case that is read must yield.
    const std::string point = "<trk><trkseg><trkpt lat='47.5' lon='8.25'/></trkseg></trk>";
    const struct {
        const char* name;
        std::string content;
        bool refused;
    } cases[] = {
        // Ten empty segments a reference: a million segments from a megabyte.
        {"amplified.gpx",
         "<!DOCTYPE gpx [<!ENTITY s '" + copies("<trkseg/>", 10) + "'>]><gpx><trk>" + copies("&s;", 100000)
             + "</trk></gpx>",
         true},
        {"named.gpx", "<!DOCTYPE gpx [<!ENTITY n 'Tour'>]><gpx><trk><name>&n;</name><trkseg/></trk></gpx>", true},
        {"parameter.kml", "<!DOCTYPE kml [<!ENTITY % p 'x'>]><kml><Placemark/></kml>", true},
        {"outside.kmz",
         kmzHolding("<!DOCTYPE kml [<!ENTITY e SYSTEM 'file:///etc/passwd'>]>"
                    "<kml><Placemark><name>&e;</name></Placemark></kml>"),
         true},
        // Every trkpt would get a position it does not state.
        {"defaults.gpx",
         "<!DOCTYPE gpx [<!ATTLIST trkpt lat CDATA '47.5' lon CDATA '8.25'>]><gpx><trk><trkseg><trkpt/></trkseg>"
         "</trk></gpx>",
         true},
        {"element.gpx", "<!DOCTYPE gpx [<!ELEMENT gpx ANY>]><gpx>" + point + "</gpx>", false},
        {"outside dtd.gpx", "<!DOCTYPE gpx SYSTEM 'gpx.dtd'><gpx>" + point + "</gpx>", false},
    };
    TempDirectory tmp;
    // Entity declarations of every kind shown, general, parameter and outside, and attribute
    // defaults refuse the file with one reason, while an element declaration or a reference to an
    // outside DTD still reads.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = tmp.file(c.name);
        ASSERT_TRUE(TestSupport::writeWholeFile(path, c.content));
        std::string reason;
        const auto track = TrackManager::openFile(path, &reason);
        if (c.refused) {
            EXPECT_FALSE(track);
            EXPECT_EQ(reason, reasonFor(c.name, "declares entities or attribute defaults of its own, which this "
                                                "program does not read."));
        } else {
            ASSERT_TRUE(track);
            EXPECT_EQ(TestSupport::pointCount(*track), 1u);
            EXPECT_EQ(reason, "");
        }
    }
}

TEST(TrackFileElementLimits, AFileThatGivesNoTrackHandsItsMemoryBack)
{
    // Static so the lambda, which captures nothing, can still count.
    static int releases = 0;
    MapCore::FreedMemory::setAllocatorRelease([] { ++releases; });
    TempDirectory tmp;
    const std::string refused = kmlPlacemarks(TrackFileSupport::kMaxSegments + 1);
    ASSERT_TRUE(TestSupport::writeWholeFile(tmp.file("refused.kml"), refused));
    ASSERT_TRUE(TestSupport::writeWholeFile(tmp.file("good.gpx"), gpxSegments(3)));
    ASSERT_TRUE(TestSupport::writeWholeFile(tmp.file("good.txt"), gpxSegments(3)));
    const struct {
        const char* name;
        int releases;
    } cases[] = {{"refused.kml", 1}, {"missing.kmz", 1}, {"good.gpx", 0}, {"good.txt", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset per case so each count covers only its own openFile call.
        releases = 0;
        TrackManager::openFile(tmp.file(c.name));
        EXPECT_EQ(releases, c.releases);
    }
    // Reset to nullptr so openFile calls after this test no longer reach the counting lambda.
    MapCore::FreedMemory::setAllocatorRelease(nullptr);
}
