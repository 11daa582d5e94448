/*
 * Reads GPX text through GPXFileHandler::loadFile and writes it through trackToGpx and
 * saveTrackToFile. The tests check how waypoints, tracks and routes fold into one GpsTrack, how
 * malformed, cut-off or oversized input is handled, and what exact text the writer produces. Small
 * texts are first written into a TempDirectory, so each read goes through a real file whose name
 * can become the track name. Decimal-comma locales, schema validation with xmllint and a folder of
 * outside sample files are each used only when available, and the tests that need them skip
 * otherwise.
 */
#include "trackreader/GPXFileHandler.h"
#include "trackreader/TrackFileSupport.h"
#include "trackreader/support/TempDirectory.h"
#include "trackreader/support/TrackFileTestHelpers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>
#include <vector>

using MapTrack::GPXFileHandler;
using MapTrack::GpsTrack;
using TestSupport::TempDirectory;

namespace {

// Writes the text to a file in the temporary folder and loads it. The default file name matters
// because a track without a name takes the file's name.
std::shared_ptr<GpsTrack> readGpxText(const TempDirectory& tmp, const std::string& text,
                                      const std::string& name = "track.gpx")
{
    const std::string path = tmp.file(name);
    EXPECT_TRUE(TestSupport::writeWholeFile(path, text));
    return GPXFileHandler::loadFile(path);
}

// Wraps a body in a GPX 1.1 root with its namespace, so rows list only the elements they test.
std::string gpx(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" version=\"1.1\" creator=\"test\">\n"
        + body + "\n</gpx>\n";
}

// Switches to a locale with a decimal comma while alive, where one is installed.
class DecimalCommaLocale {
public:
    // Tries each candidate in turn and stays on the first one installed. When none is installed,
    // active stays false and the locale is unchanged.
    DecimalCommaLocale()
    {
        const char* previous = std::setlocale(LC_ALL, nullptr);
        // The name is copied, falling back to "C" on null, because the pointer can be overwritten
        // by the next setlocale call.
        m_previous = previous ? previous : "C";
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"}) {
            if (std::setlocale(LC_ALL, name)) {
                active = true;
                break;
            }
        }
    }
    // Restores the old locale on every exit from the test, including a skip or a failed assertion.
    ~DecimalCommaLocale() { std::setlocale(LC_ALL, m_previous.c_str()); }
    bool active = false;

private:
    std::string m_previous;
};

// One reading row: pointsPerSegment gives the point count of each segment in order, so its length
// is also the segment count.
struct ReadCase {
    const char* label;
    std::string text;
    std::vector<size_t> pointsPerSegment;
    size_t waypoints;
    const char* trackName;
};

} // namespace

// One GpsTrack gathers every trk and rte. Each trkseg and each rte becomes a segment, empty ones
// included, and the last name read wins. Element names match regardless of case, and GPX without a
// namespace is read, but a prefixed g:trk is not recognised. A trkpt outside a trkseg, a wpt
// inside a wpt and a name inside extensions are ignored. Coordinates must parse fully and lie
// within ±90 and ±180, bounds included and surrounding blanks allowed.
TEST(GPXReader, BuildsOneTrackFromWaypointsTracksAndRoutes)
{
    const std::vector<ReadCase> cases = {
        {"two tracks with two segments each",
         gpx("<trk><name>first</name><trkseg><trkpt lat='1' lon='2'/></trkseg><trkseg/></trk>"
             "<trk><name>second</name><desc>d</desc><trkseg><trkpt lat='1' lon='2'/><trkpt lat='3' lon='4'/></trkseg>"
             "<trkseg><trkpt lat='5' lon='6'/></trkseg></trk>"),
         {1, 0, 2, 1}, 0, "second"},
        {"route only", gpx("<rte><name>way</name><rtept lat='1' lon='2'/><rtept lat='3' lon='4'/></rte>"), {2}, 0, "way"},
        {"no name: file name", gpx("<wpt lat='1' lon='2'/><trk><trkseg/></trk>"), {0}, 1, "track.gpx"},
        {"metadata name is not the track name", gpx("<metadata><name>meta</name></metadata><trk/>"), {}, 0, "track.gpx"},
        {"upper-case names", "<GPX><WPT lat='1' lon='2'><NAME>w</NAME></WPT><Trk><NAME>T</NAME><TrkSeg><TRKPT lat='1' lon='2'/>"
                             "</TrkSeg></Trk></GPX>", {1}, 1, "T"},
        {"GPX 1.0 without namespace, speed and course",
         "<gpx version='1.0'><trk><trkseg><trkpt lat='1' lon='2'><ele>5</ele><speed>3</speed><course>90</course>"
         "</trkpt></trkseg></trk></gpx>", {1}, 0, "track.gpx"},
        {"prefixed elements are other elements",
         "<g:gpx xmlns:g='http://www.topografix.com/GPX/1/1'><g:trk><g:trkseg><g:trkpt lat='1' lon='2'/></g:trkseg>"
         "</g:trk></g:gpx>", {}, 0, "track.gpx"},
        {"point outside a segment is dropped", gpx("<trk><trkpt lat='1' lon='2'/><trkseg><trkpt lat='1' lon='2'/></trkseg></trk>"),
         {1}, 0, "track.gpx"},
        {"misplaced elements and text", gpx("<name>top</name><ele>3</ele><time>2000-01-01T00:00:00Z</time><desc>x</desc>"
                                            "<trkseg><name>seg</name></trkseg><wpt lat='1' lon='2'><wpt lat='3' lon='4'/></wpt>"),
         {0}, 1, "track.gpx"},
        {"nested segments", gpx("<trk><trkseg><trkpt lat='1' lon='2'/><trkseg><trkpt lat='3' lon='4'/></trkseg>"
                                "<trkpt lat='5' lon='6'/></trkseg></trk>"),
         {1}, 0, "track.gpx"},
        {"name inside extensions does not rename",
         gpx("<trk><name>real</name><extensions><x:name xmlns:x='urn:x'>ext</x:name><name>plain</name></extensions>"
             "</trk>"),
         {}, 0, "real"},
        {"bad coordinates are skipped",
         gpx("<wpt lon='2'/><wpt lat='1'/><wpt lat='nan' lon='2'/><wpt lat='1' lon='inf'/><wpt lat='91' lon='2'/>"
             "<wpt lat='1' lon='180.5'/><wpt lat='1x' lon='2'/><wpt lat='' lon='2'/><wpt lat='1e999' lon='2'/>"
             "<wpt lat=' -90 ' lon='-180'/><wpt lat='90' lon='180'/>"
             "<trk><trkseg><trkpt lat='undefined' lon='x'/><trkpt lat='47.5' lon='8.25'/><trkpt lat='NaN' lon='1'/>"
             "</trkseg></trk>"),
         {1}, 2, "track.gpx"},
        {"empty file", "", {}, 0, "track.gpx"},
        {"not XML", "this is no XML at all", {}, 0, "track.gpx"},
    };
    for (const ReadCase& c : cases) {
        // A new temporary folder for each row, so every read uses a fresh track.gpx.
        TempDirectory tmp;
        const auto track = readGpxText(tmp, c.text);
        // Even empty or non-XML text gives a track, named after the file.
        ASSERT_TRUE(track) << c.label;
        std::vector<size_t> counts;
        for (const auto& segment : track->segments) {
            counts.push_back(segment->points.size());
        }
        EXPECT_EQ(counts, c.pointsPerSegment) << c.label;
        EXPECT_EQ(track->waypoints.size(), c.waypoints) << c.label;
        EXPECT_EQ(track->name, c.trackName) << c.label;
        // Every track read from a file carries dbRowId -1.
        EXPECT_EQ(track->dbRowId, -1) << c.label;
    }
}

// One file covers the rules for values. Entities, line breaks and CDATA text are kept, and a
// comment vanishes, leaving the two spaces around it. Blanks and a newline around an elevation are
// trimmed. An unreadable elevation or time leaves 0. The waypoint's 12:20:30+02:00 and the point's
// 10:20:30.750Z are the same instant, so both read as 1398939630: the offset is applied and the
// fraction dropped.
TEST(GPXReader, ReadsValuesOfPointsWaypointsAndSegments)
{
    TempDirectory tmp;
    const auto track = readGpxText(tmp, gpx(R"(
<wpt lat="47.5" lon="8.25"><ele>512.5</ele><time>2014-05-01T12:20:30+02:00</time>
  <name>Hut &amp; &lt;Peak&gt;
second line</name><desc><![CDATA[a <b> c]]></desc></wpt>
<wpt lat="1" lon="2"><ele>bad data</ele><time>yesterday</time><name></name></wpt>
<trk><name>Tour</name><desc>Along <!-- a comment --> the lake</desc>
<trkseg><trkpt lat="-33.5" lon="-70.25"><ele>
  100.25 </ele><time>2014-05-01T10:20:30.750Z</time><speed>12</speed></trkpt>
<trkpt lat="-33.6" lon="-70.3"><ele/><time></time></trkpt></trkseg>
<trkseg><name>ignored</name></trkseg></trk>
<rte><rtept lat="1" lon="2"><ele>7</ele><time>2000-01-01T00:00:00Z</time></rtept></rte>)"),
                                  "Tour.GPX");
    ASSERT_TRUE(track);
    EXPECT_EQ(track->name, "Tour");
    EXPECT_EQ(track->description, "Along  the lake");
    ASSERT_EQ(track->waypoints.size(), 2u);
    const auto& hut = *track->waypoints[0];
    EXPECT_DOUBLE_EQ(hut.latitude, 47.5);
    EXPECT_DOUBLE_EQ(hut.longitude, 8.25);
    EXPECT_FLOAT_EQ(hut.altitude, 512.5f);
    EXPECT_EQ(hut.time, 1398939630);
    EXPECT_EQ(hut.name, "Hut & <Peak>\nsecond line");
    EXPECT_EQ(hut.description, "a <b> c");
    EXPECT_TRUE(hut.visible);
    EXPECT_EQ(hut.dbRowId, -1);
    EXPECT_EQ(track->waypoints[1]->altitude, 0.0f) << "a bad elevation stays unknown";
    EXPECT_EQ(track->waypoints[1]->time, 0) << "a bad time stays unknown";

    ASSERT_EQ(track->segments.size(), 3u);
    // Each trkseg is named by its index and a name inside it is ignored, while the route's segment
    // stays unnamed.
    EXPECT_EQ(track->segments[0]->name, "Segment 0");
    EXPECT_EQ(track->segments[1]->name, "Segment 1");
    EXPECT_EQ(track->segments[2]->name, "");
    const auto& first = *track->segments[0]->points[0];
    EXPECT_DOUBLE_EQ(first.latitude, -33.5);
    EXPECT_DOUBLE_EQ(first.longitude, -70.25);
    EXPECT_FLOAT_EQ(first.altitude, 100.25f);
    EXPECT_EQ(first.time, 1398939630);
    // A speed element placed directly in a GPX 1.1 trkpt is not read, so speed and course keep -1.
    EXPECT_EQ(first.speed, -1.0f);
    EXPECT_EQ(first.course, -1);
    EXPECT_EQ(first.dbRowId, -1);
    EXPECT_EQ(track->segments[0]->points[1]->altitude, 0.0f);
    EXPECT_EQ(track->segments[0]->points[1]->time, 0);
    EXPECT_EQ(track->segments[0]->distance, 0.0f) << "statistics are left to the caller";
    // Route points keep their elevation and time.
    EXPECT_FLOAT_EQ(track->segments[2]->points[0]->altitude, 7.0f);
    EXPECT_EQ(track->segments[2]->points[0]->time, 946684800);
}

// Coordinates and elevation use a full stop whatever the locale. "47,5" is rejected rather than
// read as 47.5, and the writer still prints 47.50000000 and 1.500000.
TEST(GPXReader, NumbersUseAFullStopInEveryLocale)
{
    DecimalCommaLocale locale;
    if (!locale.active) {
        GTEST_SKIP() << "no decimal-comma locale installed";
    }
    TempDirectory tmp;
    const auto track = readGpxText(tmp, gpx("<trk><trkseg><trkpt lat='47.5' lon='8.25'><ele>1.5</ele></trkpt>"
                                            "<trkpt lat='47,5' lon='8'/></trkseg></trk>"));
    ASSERT_TRUE(track);
    ASSERT_EQ(track->segments.at(0)->points.size(), 1u);
    EXPECT_DOUBLE_EQ(track->segments[0]->points[0]->latitude, 47.5);
    EXPECT_FLOAT_EQ(track->segments[0]->points[0]->altitude, 1.5f);

    const std::string text = GPXFileHandler::trackToGpx(*track);
    EXPECT_NE(text.find("lat=\"47.50000000\" lon=\"8.25000000\""), std::string::npos) << text;
    EXPECT_NE(text.find("<ele>1.500000</ele>"), std::string::npos) << text;
}

// The text has no closing tags, as if a write had been interrupted. A cut anywhere before a
// trkpt's end tag drops that point, while earlier points, the waypoint and the track name stay;
// only the whole text yields the third point. Altitudes step by 10 from 500 and times by 10
// seconds from 10:20:30.
TEST(GPXReader, CutFileKeepsOnlyThePointsThatEnded)
{
    const std::string whole = "<gpx><wpt lat='1' lon='1'><name>w</name></wpt><trk><name>cut</name><trkseg>"
                              "<trkpt lat='1' lon='2'><ele>500</ele><time>2014-05-01T10:20:30Z</time></trkpt>"
                              "<trkpt lat='3' lon='4'><ele>510</ele><time>2014-05-01T10:20:40Z</time></trkpt>"
                              "<trkpt lat='5' lon='6'><ele>520</ele><time>2014-05-01T10:20:50Z</time></trkpt>";
    // Offset of the third point's start tag, from which the cut lengths are measured.
    const size_t third = whole.find("<trkpt lat='5'");
    const struct {
        const char* label;
        size_t length;
        size_t points;
    } cases[] = {
        {"inside the start tag", third + 10, 2},
        {"after the start tag", whole.find("<ele>520"), 2},
        {"inside the elevation", whole.find("520") + 1, 2},
        {"between elevation and time", whole.find("<time>2014-05-01T10:20:50"), 2},
        {"inside the time", whole.find("10:20:50"), 2},
        {"inside the end tag", whole.size() - 2, 2},
        {"after the end tag", whole.size(), 3},
    };
    TempDirectory tmp;
    for (const auto& c : cases) {
        // Every cut overwrites the same track.gpx in one folder.
        const auto track = readGpxText(tmp, whole.substr(0, c.length));
        ASSERT_TRUE(track) << c.label;
        EXPECT_EQ(track->name, "cut") << c.label;
        EXPECT_EQ(track->waypoints.size(), 1u) << c.label;
        ASSERT_EQ(track->segments.size(), 1u) << c.label;
        const auto& points = track->segments[0]->points;
        ASSERT_EQ(points.size(), c.points) << c.label;
        for (size_t i = 0; i < points.size(); ++i) {
            EXPECT_FLOAT_EQ(points[i]->altitude, 500.0f + 10.0f * static_cast<float>(i)) << c.label;
            EXPECT_EQ(points[i]->time, 1398939630 + 10 * static_cast<int64_t>(i)) << c.label;
        }
    }

    // A waypoint cut off before its end tag is dropped in the same way.
    const auto halfWaypoint = readGpxText(tmp, "<gpx><wpt lat='1' lon='1'><name>w</name></wpt><wpt lat='2' lon='2'><ele>5");
    ASSERT_TRUE(halfWaypoint);
    EXPECT_EQ(halfWaypoint->waypoints.size(), 1u);
}

// Both texts are cut to kMaxElementText bytes: the name made of two-byte characters, and a
// description three times that length. The point after them is still read.
TEST(GPXReader, LongTextsAreCutToTheLimit)
{
    const size_t max = MapTrack::TrackFileSupport::kMaxElementText;
    std::string umlauts;
    for (size_t i = 0; i < max; ++i) {
        umlauts += "\xC3\xBC";
    }
    const std::string description(3 * max, 'd');
    TempDirectory tmp;
    const auto track = readGpxText(tmp, gpx("<trk><name>" + umlauts + "</name><desc>" + description
                                            + "</desc><trkseg><trkpt lat='1' lon='2'/></trkseg></trk>"));
    ASSERT_TRUE(track);
    EXPECT_EQ(track->name, umlauts.substr(0, max)) << "cut between two characters";
    EXPECT_EQ(track->description, description.substr(0, max));
    ASSERT_EQ(track->segments.size(), 1u);
    EXPECT_EQ(track->segments[0]->points.size(), 1u);
}

// A missing path and a directory both give null rather than an empty track.
TEST(GPXReader, MissingFileGivesNoTrack)
{
    TempDirectory tmp;
    EXPECT_FALSE(GPXFileHandler::loadFile(tmp.file("missing.gpx")));
    EXPECT_FALSE(GPXFileHandler::loadFile(tmp.path())) << "a directory is no file";
}

// Pins the writer's output byte for byte. Latitude and longitude get eight decimals and elevation
// six, and a longitude of 180 is written as -180. ele, time and name follow schema order, and the
// track name also goes into metadata. A time of 0 omits time, an empty description omits desc, and
// speed -1 with course -1 omits the extensions. The third point, whose latitude is not a number,
// is left out.
TEST(GPXWriter, WritesSchemaOrderAndFixedFormats)
{
    GpsTrack track;
    track.name = "Tour & <Co>";
    track.description = "desc";
    auto wp = std::make_shared<MapTrack::TrackWayPoint>(47.5, 8.25, 500.0f, 946684800, "Hut", "", -1, true);
    track.waypoints.push_back(wp);
    auto segment = std::make_shared<MapTrack::TrackSegment>();
    segment->points.push_back(std::make_shared<MapTrack::TrackPoint>(47.5, 180.0, 500.0f, 0, -1.0f, -1, 0.0f, -1));
    segment->points.push_back(std::make_shared<MapTrack::TrackPoint>(-1.0, 2.0, 0.0f, 946684800, 0.0f, 0, 0.0f, -1));
    segment->points.push_back(std::make_shared<MapTrack::TrackPoint>(NAN, 2.0, 0.0f, 0, 36.0f, 370, 0.0f, -1));
    track.segments.push_back(segment);

    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" "
        "xmlns:gpxtpx=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v2\" version=\"1.1\" "
        "creator=\"Tesselin Map Viewer\">\n"
        "<metadata>\n<name>Tour &amp; &lt;Co&gt;</name>\n</metadata>\n"
        "<wpt lat=\"47.50000000\" lon=\"8.25000000\">\n<ele>500.000000</ele>\n<time>2000-01-01T00:00:00Z</time>\n"
        "<name>Hut</name>\n</wpt>\n"
        "<trk><name>Tour &amp; &lt;Co&gt;</name>\n<desc>desc</desc>\n"
        "<trkseg>\n"
        "<trkpt lat=\"47.50000000\" lon=\"-180.00000000\">\n<ele>500.000000</ele>\n</trkpt>\n"
        "<trkpt lat=\"-1.00000000\" lon=\"2.00000000\">\n<ele>0.000000</ele>\n<time>2000-01-01T00:00:00Z</time>\n"
        "<extensions>\n<gpxtpx:TrackPointExtension>\n<gpxtpx:speed>0.000000</gpxtpx:speed>\n"
        "<gpxtpx:course>0</gpxtpx:course>\n</gpxtpx:TrackPointExtension>\n</extensions>\n</trkpt>\n"
        "</trkseg>\n"
        "</trk>\n"
        "</gpx>";
    EXPECT_EQ(GPXFileHandler::trackToGpx(track), expected);

    TempDirectory tmp;
    ASSERT_TRUE(GPXFileHandler::saveTrackToFile(tmp.file("out.gpx"), &track));
    EXPECT_EQ(TestSupport::readWholeFile(tmp.file("out.gpx")), expected);
    // Saving fails when the folder does not exist or no track is given.
    EXPECT_FALSE(GPXFileHandler::saveTrackToFile(tmp.file("no/such/dir/out.gpx"), &track));
    EXPECT_FALSE(GPXFileHandler::saveTrackToFile(tmp.file("x.gpx"), nullptr));

    // Names with markup characters and control bytes stay well-formed and read back.
    track.waypoints[0]->name = "a & b < c ]]> d\x01";
    track.segments[0]->points[0]->speed = 36.0f;
    track.segments[0]->points[0]->course = 370;
    ASSERT_TRUE(GPXFileHandler::saveTrackToFile(tmp.file("marks.gpx"), &track));
    const auto back = GPXFileHandler::loadFile(tmp.file("marks.gpx"));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->waypoints.size(), 1u);
    EXPECT_EQ(back->waypoints[0]->name, "a & b < c ]]> d");
    EXPECT_EQ(back->name, "Tour & <Co>");
    const std::string text = TestSupport::readWholeFile(tmp.file("marks.gpx"));
    // With speed 36 and course 370 set on the first point, the extension holds 10.000000 and 10.
    EXPECT_NE(text.find("<gpxtpx:speed>10.000000</gpxtpx:speed>\n<gpxtpx:course>10</gpxtpx:course>"), std::string::npos);

    // xmllint is optional; when it is present, both this file and a file for an empty track must
    // pass the GPX schema.
    if (TestSupport::xmllintAvailable()) {
        std::string log;
        EXPECT_TRUE(TestSupport::validateWithSchema(tmp.file("marks.gpx"), TestSupport::gpxSchemaPath(), log)) << log;
        GpsTrack empty;
        ASSERT_TRUE(GPXFileHandler::saveTrackToFile(tmp.file("empty.gpx"), &empty));
        EXPECT_TRUE(TestSupport::validateWithSchema(tmp.file("empty.gpx"), TestSupport::gpxSchemaPath(), log)) << log;
    }
}

// Each ill-formed UTF-8 run comes back as U+FFFD replacement characters. The lone bytes in the
// name give one each, the three-byte run in the description gives three, the cut sequence after
// "Gipfel " gives one and the two-byte waypoint description gives two.
TEST(GPXWriter, IllFormedUtf8InTextsStillReadsBack)
{
    const std::string fffd = "\xEF\xBF\xBD";
    GpsTrack track;
    track.name = "Tour \xFF M\xFCnchen"; // a Latin-1 file name
    track.description = "\xED\xA0\x80 & <b>";
    track.waypoints.push_back(std::make_shared<MapTrack::TrackWayPoint>(47.0, 8.0, 400.0f, 0, "Gipfel \xE2\x82",
                                                                        "\xC0\xAF", -1, true));
    auto segment = std::make_shared<MapTrack::TrackSegment>();
    segment->points.push_back(std::make_shared<MapTrack::TrackPoint>(47.0, 8.0, 400.0f, 0, -1.0f, -1, 0.0f, -1));
    segment->points.push_back(std::make_shared<MapTrack::TrackPoint>(47.1, 8.1, 410.0f, 0, -1.0f, -1, 0.0f, -1));
    track.segments.push_back(segment);

    TempDirectory tmp;
    ASSERT_TRUE(GPXFileHandler::saveTrackToFile(tmp.file("bad.gpx"), &track));
    const auto read = GPXFileHandler::loadFile(tmp.file("bad.gpx"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->name, "Tour " + fffd + " M" + fffd + "nchen");
    EXPECT_EQ(read->description, fffd + fffd + fffd + " & <b>");
    ASSERT_EQ(read->waypoints.size(), 1u);
    EXPECT_EQ(read->waypoints[0]->name, "Gipfel " + fffd);
    EXPECT_EQ(read->waypoints[0]->description, fffd + fffd);
    TestSupport::expectSameTracks(track, *read, false, false, "ill-formed texts");
}

// The schema used by the other tests must accept the ordered waypoint and reject each of these:
// name before ele, a longitude of 180, speed directly in trkpt, and a wpt after a trk.
TEST(GPXWriter, SchemaSubsetRejectsWhatGpx11Forbids)
{
    if (!TestSupport::xmllintAvailable()) {
        GTEST_SKIP() << "xmllint is not installed";
    }
    TempDirectory tmp;
    const struct {
        const char* body;
        bool valid;
    } cases[] = {
        {"<wpt lat='1' lon='2'><ele>1</ele><time>2000-01-01T00:00:00Z</time><name>n</name><desc>d</desc></wpt>", true},
        {"<wpt lat='1' lon='2'><name>n</name><ele>1</ele></wpt>", false},
        {"<wpt lat='1' lon='180'/>", false},
        {"<trk><trkseg><trkpt lat='1' lon='2'><speed>1</speed></trkpt></trkseg></trk>", false},
        {"<trk><trkseg/></trk><wpt lat='1' lon='2'/>", false},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(TestSupport::writeWholeFile(tmp.file("case.gpx"), gpx(c.body)));
        std::string log;
        EXPECT_EQ(TestSupport::validateWithSchema(tmp.file("case.gpx"), TestSupport::gpxSchemaPath(), log), c.valid)
            << c.body << "\n" << log;
    }
}

namespace {

// Expected counts for one sample file; any count set to -1, not only waypoints, is skipped by the
// test.
struct SampleCounts {
    const char* file;
    int waypoints;  // -1: not checked
    int segments;
    int points;
    int timedPoints; // points with a time element inside the trkpt
};

// Element counts of the outside samples (points with an invalid position left out).
const SampleCounts kSamples[] = {
    {"gpxpy-korita-zbevnica.gpx", 2, 4, 871, 513},
    {"gpxpy-cerknicko-jezero.gpx", 7, 8, 296, 296},
    {"gpxpy-cerknicko-without-times.gpx", 7, 8, 296, 5},
    {"gpxpy-Mojstrovka.gpx", -1, 1, 184, 184},
    {"gpxpy-around-visnjan-with-car.gpx", -1, 1, 104, -1},
    {"gpxpy-track-with-empty-segment.gpx", -1, 2, 9, -1},
    {"gpxpy-gpx_with_garmin_extension.gpx", 1, 0, 0, -1},
    {"gpxpy-unicode.gpx", 6, 0, 0, -1},
    {"gpxpy-route.gpx", 0, 1, 55, -1},
    {"togeojson-osm.gpx", 0, 3, 5000, 2395},
    {"togeojson-run.gpx", -1, -1, 206, 206},
    {"togeojson-apple_watch_route.gpx", -1, -1, 44, -1},
    {"togeojson-north_core.gpx", -1, 15, -1, 0},
    {"togeojson-missing_hr.gpx", -1, 3, -1, -1},
    {"togeojson-strava.gpx", -1, -1, 3, -1},
    {"togeojson-wpt.gpx", 40, 0, 0, -1},
    {"togeojson-bad.gpx", 0, 2, 0, 0},
    {"togeojson-empty_ele.gpx", 0, 1, 2, 2},
    {"togeojson-empty_trk.gpx", 0, 1, 0, 0},
    {"georust-garmin_with_extensions.gpx", -1, 2, 3540, 3540},
    {"georust-outdooractive-export.gpx", -1, -1, 9, 0},
    {"georust-empty_name_tag.gpx", -1, 1, 0, 0},
    {"jpx-ISSUE-82.gpx", -1, -1, 479, 479},
    {"jpx-ISSUE-49.gpx", 1, -1, 26, 0},
    {"opentracks-legacy_gpx_pause_resume.gpx", 2, 1, 4, 4}, // latitudes 100 and 200 left out
};

} // namespace

// Skips when the sample folder is absent. Otherwise every listed file must load and match the
// counts it sets. Three more files then check a non-ASCII waypoint name, a time zone offset of one
// hour fifteen, and a byte-order mark without an encoding declaration.
TEST(GPXSamples, CountsMatchTheSamplesDescription)
{
    const std::string dir = TestSupport::trackTestDataDir();
    if (dir.empty()) {
        GTEST_SKIP() << "test data folder " << TESSELIN_TESTDATA_DIR << " is absent";
    }
    for (const SampleCounts& c : kSamples) {
        const auto track = GPXFileHandler::loadFile(dir + "/" + c.file);
        ASSERT_TRUE(track) << c.file;
        int timed = 0;
        for (const auto& segment : track->segments) {
            for (const auto& point : segment->points) {
                timed += point->time != 0 ? 1 : 0; // 1901 counts as a time read
            }
        }
        if (c.waypoints >= 0) {
            EXPECT_EQ(static_cast<int>(track->waypoints.size()), c.waypoints) << c.file;
        }
        if (c.segments >= 0) {
            EXPECT_EQ(static_cast<int>(track->segments.size()), c.segments) << c.file;
        }
        if (c.points >= 0) {
            EXPECT_EQ(static_cast<int>(TestSupport::pointCount(*track)), c.points) << c.file;
        }
        if (c.timedPoints >= 0) {
            EXPECT_EQ(timed, c.timedPoints) << c.file;
        }
    }

    const auto unicode = GPXFileHandler::loadFile(dir + "/gpxpy-unicode.gpx");
    ASSERT_TRUE(unicode);
    bool found = false;
    for (const auto& wp : unicode->waypoints) {
        found = found || wp->name == "\xC5\xA1\xC4\x91\xC4\x8D\xC4\x87\xC5\xBE"; // šđčćž
    }
    EXPECT_TRUE(found);
    const auto zone = GPXFileHandler::loadFile(dir + "/opentracks-gpx_timezone.gpx");
    ASSERT_TRUE(zone);
    ASSERT_FALSE(zone->segments.empty());
    ASSERT_FALSE(zone->segments[0]->points.empty());
    EXPECT_EQ(zone->segments[0]->points[0]->time, 1610051819) << "21:51:59.179+01:15 is 20:36:59 UTC";
    const auto bom = GPXFileHandler::loadFile(dir + "/gpxpy-unicode_with_bom_noencoding.gpx");
    ASSERT_TRUE(bom);
    EXPECT_EQ(bom->waypoints.size(), 1u);
}

// Round trip for every .gpx file in the folder, of which at least 30 are expected. Each must load
// with positions in range, save, pass the schema when xmllint exists, and read back equal to the
// first read.
TEST(GPXSamples, EverySampleReadsWritesValidGpxAndReadsBackTheSame)
{
    const std::string dir = TestSupport::trackTestDataDir();
    if (dir.empty()) {
        GTEST_SKIP() << "test data folder " << TESSELIN_TESTDATA_DIR << " is absent";
    }
    const bool validate = TestSupport::xmllintAvailable();
    const std::vector<std::string> files = TestSupport::filesWithSuffix(dir, ".gpx");
    EXPECT_GE(files.size(), 30u);
    for (const std::string& file : files) {
        const auto track = GPXFileHandler::loadFile(dir + "/" + file);
        ASSERT_TRUE(track) << file;
        for (const auto& segment : track->segments) {
            for (const auto& point : segment->points) {
                // The bounds are inclusive, matching the reader's acceptance of ±90 and ±180.
                EXPECT_TRUE(std::fabs(point->latitude) <= 90.0 && std::fabs(point->longitude) <= 180.0) << file;
            }
        }
        TempDirectory tmp;
        const std::string out = tmp.file("copy.gpx");
        ASSERT_TRUE(GPXFileHandler::saveTrackToFile(out, track.get())) << file;
        if (validate) {
            std::string log;
            EXPECT_TRUE(TestSupport::validateWithSchema(out, TestSupport::gpxSchemaPath(), log)) << file << "\n" << log;
        }
        const auto back = GPXFileHandler::loadFile(out);
        ASSERT_TRUE(back) << file;
        TestSupport::expectSameTracks(*track, *back, true, true, file);
        // A track without a name reads back named after the copy's file name.
        EXPECT_EQ(back->name, track->name.empty() ? "copy.gpx" : track->name) << file;
        EXPECT_EQ(back->description, track->description) << file;
    }
}
