#include "trackreader/KMLFileHandler.h"
#include "trackreader/TrackFileSupport.h"
#include "trackreader/ZipArchiveExtractor.h"
#include "trackreader/support/TempDirectory.h"
#include "trackreader/support/TrackFileTestHelpers.h"
#include "trackreader/support/ZipFixtureWriter.h"

#include "core/CNumbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using MapTrack::GpsTrack;
using MapTrack::KMLFileHandler;
using MapTrack::TrackSegment;
using TestSupport::filesWithSuffix;
using TestSupport::TempDirectory;
using TestSupport::ZipFixtureWriter;

namespace {

struct Point3 {
    double lon, lat, alt;
};

std::shared_ptr<GpsTrack> readKmlText(const TempDirectory& tmp, const std::string& text,
                                      const std::string& name = "track.kml")
{
    const std::string path = tmp.file(name);
    EXPECT_TRUE(TestSupport::writeWholeFile(path, text));
    return KMLFileHandler::loadFile(path);
}

std::string kml(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n<Document>"
        + body + "</Document>\n</kml>\n";
}

std::vector<size_t> pointsPerSegment(const GpsTrack& track)
{
    std::vector<size_t> counts;
    for (const auto& segment : track.segments) {
        counts.push_back(segment->points.size());
    }
    return counts;
}

} // namespace

TEST(KMLCoordinates, TuplesAreReadFromAnyWhiteSpaceAndCommaRuns)
{
    const struct {
        const char* text;
        std::vector<Point3> points;
    } cases[] = {
        {"8.1,47.2,500 8.2,47.3,510", {{8.1, 47.2, 500}, {8.2, 47.3, 510}}},
        {"8.1,47.2,500\n8.2,47.3,510", {{8.1, 47.2, 500}, {8.2, 47.3, 510}}},
        {"\n\t 8.1,47.2,500\t8.2,47.3,510\r\n  ", {{8.1, 47.2, 500}, {8.2, 47.3, 510}}},
        {"8.1,47.2,500,8.2,47.3,510", {{8.1, 47.2, 500}, {8.2, 47.3, 510}}},
        {"8.1,47.2 8.2,47.3", {{8.1, 47.2, 0}, {8.2, 47.3, 0}}}, // altitude is optional in KML
        {"8.1,47.2,500,8.2", {}},
        {"1,2,3,", {}},
        {"", {}},
        {" \n ", {}},
        {",,", {}},
        {"no,no,0 -122.364152,no,0", {}},
        {"200,10,0 10,95,0 nan,1,0 1,inf,0 1,2,x -180,-90,-1.5 180,90,1e3", {{1, 2, 0}, {-180, -90, -1.5}, {180, 90, 1000}}},
    };
    for (const auto& c : cases) {
        TrackSegment segment;
        KMLFileHandler::appendCoordinates(c.text, std::strlen(c.text), segment);
        ASSERT_EQ(segment.points.size(), c.points.size()) << '"' << c.text << '"';
        for (size_t i = 0; i < c.points.size(); ++i) {
            const auto& p = *segment.points[i];
            EXPECT_DOUBLE_EQ(p.longitude, c.points[i].lon) << c.text;
            EXPECT_DOUBLE_EQ(p.latitude, c.points[i].lat) << c.text;
            EXPECT_FLOAT_EQ(p.altitude, static_cast<float>(c.points[i].alt)) << c.text;
            EXPECT_EQ(p.time, 0);
            EXPECT_EQ(p.speed, -1.0f);
            EXPECT_EQ(p.course, -1);
            EXPECT_EQ(p.dbRowId, -1);
        }
    }
}

TEST(KMLReader, PlacemarksBecomeSegments)
{
    const struct {
        const char* label;
        std::string text;
        std::vector<size_t> points;
        std::vector<std::string> names;
    } cases[] = {
        {"three placemarks, one a point",
         kml("<name>doc</name><Placemark><name>A</name><LineString><coordinates>1,2,3 4,5,6</coordinates></LineString>"
             "</Placemark><Placemark><Point><coordinates>7,8,9</coordinates></Point></Placemark>"
             "<Folder><name>f</name><Placemark><LineString><coordinates>1,1,1</coordinates></LineString></Placemark>"
             "</Folder>"),
         {2, 0, 1},
         {"A", "Segment 1", "Segment 2"}},
        {"multigeometry collects every line",
         kml("<Placemark><MultiGeometry><LineString><coordinates>1,2,3</coordinates></LineString>"
             "<LineString><coordinates>4,5,6 7,8,9</coordinates></LineString><Point><coordinates>0,0,0</coordinates>"
             "</Point></MultiGeometry></Placemark>"),
         {3},
         {"Segment 0"}},
        {"polygons and tracks give no points",
         kml("<Placemark><Polygon><outerBoundaryIs><LinearRing><coordinates>1,2,3 4,5,6 1,2,3</coordinates>"
             "</LinearRing></outerBoundaryIs></Polygon></Placemark><Placemark><gx:Track xmlns:gx='urn:gx'>"
             "<gx:coord>1 2 3</gx:coord></gx:Track></Placemark>"),
         {0, 0},
         {"Segment 0", "Segment 1"}},
        {"escaped and real CDATA names",
         kml("<Placemark><name>&lt;![CDATA[Run]]&gt;</name><description><![CDATA[a & <b>]]></description></Placemark>"
             "<Placemark><name><![CDATA[Walk & talk]]></name></Placemark>"),
         {0, 0},
         {"Run", "Walk & talk"}},
        {"no namespace and other letter cases",
         "<KML><document><PLACEMARK><NAME>x</NAME><lineString><COORDINATES>1,2,3</COORDINATES></lineString></PLACEMARK>"
         "</document></KML>",
         {1},
         {"x"}},
        {"line outside a placemark and names elsewhere",
         kml("<name>doc</name><LineString><coordinates>1,2,3</coordinates></LineString><Placemark><Style><name>s</name>"
             "</Style></Placemark>"),
         {0},
         {"Segment 0"}},
        {"nested placemarks", kml("<Placemark><Placemark><LineString><coordinates>1,2,3</coordinates></LineString>"
                                  "</Placemark><LineString><coordinates>4,5,6</coordinates></LineString></Placemark>"),
         {1},
         {"Segment 0"}},
        {"root is a placemark", "<Placemark><LineString><coordinates>1,2,3</coordinates></LineString></Placemark>", {1},
         {"Segment 0"}},
        {"empty file", "", {}, {}},
        {"not XML", "PK\x03\x04 this is no KML", {}, {}},
        {"truncated inside a placemark",
         "<kml><Document><Placemark><LineString><coordinates>1,2,3 4,5,6</coordinates></LineString></Placemark>"
         "<Placemark><name>cut</name><LineString><coordinates>7,8,9</coordinates></LineString>",
         {2, 1},
         {"Segment 0", "cut"}},
    };
    for (const auto& c : cases) {
        TempDirectory tmp;
        const auto track = readKmlText(tmp, c.text, "Run.KML");
        ASSERT_TRUE(track) << c.label;
        EXPECT_EQ(track->name, "Run.KML") << c.label;
        EXPECT_TRUE(track->waypoints.empty()) << c.label;
        EXPECT_EQ(pointsPerSegment(*track), c.points) << c.label;
        std::vector<std::string> names;
        for (const auto& segment : track->segments) {
            names.push_back(segment->name);
        }
        EXPECT_EQ(names, c.names) << c.label;
    }
}

TEST(KMLReader, SegmentDescriptionAndMissingFile)
{
    TempDirectory tmp;
    const auto track = readKmlText(tmp, kml("<Placemark><description>line one\nline two</description></Placemark>"));
    ASSERT_TRUE(track);
    ASSERT_EQ(track->segments.size(), 1u);
    EXPECT_EQ(track->segments[0]->description, "line one\nline two");
    EXPECT_FALSE(KMLFileHandler::loadFile(tmp.file("missing.kml")));
    EXPECT_FALSE(KMLFileHandler::loadFile(tmp.file("missing.kmz")));
}

TEST(KMLReader, LineCutInsideItsCoordinatesKeepsEveryTupleThatEnded)
{
    const std::string head = "<kml><Document><Placemark><name>line</name><LineString><coordinates>\n";
    const std::string tuples = "8.1,47.1,501 8.2,47.2,502 8.3,47.3,503\n8.4,47.4,504";
    const std::string whole = head + tuples + "</coordinates></LineString></Placemark>";
    const size_t third = head.size() + tuples.find("8.3");
    const struct {
        const char* label;
        std::string text;
        size_t points;
    } cases[] = {
        {"inside the first tuple", whole.substr(0, head.size() + 5), 0},
        {"inside the third latitude", whole.substr(0, third + 6), 2},
        {"inside the third altitude", whole.substr(0, third + 10), 2},
        {"right after the third tuple", whole.substr(0, third + 12), 2},
        {"after the line break", whole.substr(0, third + 13), 3},
        {"inside the end tag", whole.substr(0, whole.find("</coordinates>") + 5), 4},
        {"right at the end tag", whole.substr(0, whole.find("</coordinates>") + 1), 4},
        {"after the end tag", whole.substr(0, whole.find("</LineString>") + 3), 4},
        {"damaged fourth tuple", head + "8.1,47.1,501 8.2,47.2,502 8.3,47.3,503 8.4,47.4,5\x01" "04</coordinates>", 3},
        {"cut reference in the fourth tuple", head + "8.1,47.1,501 8.2,47.2,502 8.3,47.3,503 8.4,47.4,5&#x3", 3},
        {"comment after the third tuple", head + "8.1,47.1,501 8.2,47.2,502 8.3,47.3,503<!-- x -->", 3},
        {"cut comma run", head + "8.1,47.1,501,8.2,47.2,502,8.3,47.3,50", 2},
        {"cut comma run at a comma", head + "8.1,47.1,501,8.2,47.2,502,", 2},
        {"cut pair without altitude", head + "8.1,47.1 8.2,47.2 8.3,47", 2},
    };
    TempDirectory tmp;
    for (const auto& c : cases) {
        for (const char* name : {"cut.kml", "cut.kmz"}) {
            std::shared_ptr<GpsTrack> track;
            if (MapTrack::TrackFileSupport::hasSuffix(name, ".kmz")) {
                ZipFixtureWriter zip;
                zip.addFile("doc.kml", c.text);
                ASSERT_TRUE(zip.writeTo(tmp.file(name)));
                track = KMLFileHandler::loadFile(tmp.file(name));
            } else {
                track = readKmlText(tmp, c.text, name);
            }
            ASSERT_TRUE(track) << c.label << " " << name;
            const size_t expectedSegments = c.points > 0 ? 1 : 0;
            ASSERT_EQ(track->segments.size(), expectedSegments) << c.label << " " << name;
            if (expectedSegments == 0) {
                continue;
            }
            EXPECT_EQ(track->segments[0]->name, "line");
            const auto& points = track->segments[0]->points;
            ASSERT_EQ(points.size(), c.points) << c.label << " " << name;
            for (size_t i = 0; i < points.size(); ++i) {
                const double step = 0.1 * static_cast<double>(i + 1);
                EXPECT_NEAR(points[i]->longitude, 8.0 + step, 1e-9) << c.label;
                EXPECT_NEAR(points[i]->latitude, 47.0 + step, 1e-9) << c.label;
            }
        }
    }
}

TEST(KMLReader, LongTextsAreCutButLongLinesAreReadWhole)
{
    const size_t max = MapTrack::TrackFileSupport::kMaxElementText;
    std::string coordinates;
    size_t tuples = 0;
    while (coordinates.size() < 2 * max) {
        coordinates += MapCore::CNumbers::format("%0.6f,%0.6f,%d\n", 8.0 + 1e-6 * static_cast<double>(tuples),
                                                 47.0 - 1e-6 * static_cast<double>(tuples), static_cast<int>(tuples % 3000));
        ++tuples;
    }
    std::string run = "1,2,3";
    while (run.size() <= max) {
        run += ",1,2,3";
    }
    const std::string description(3 * max, 'd');
    TempDirectory tmp;
    const auto track = readKmlText(
        tmp, kml("<Placemark><description>" + description + "</description><LineString><coordinates>" + coordinates
                 + "</coordinates></LineString></Placemark><Placemark><LineString><coordinates>4,5,6 " + run
                 + " 7,8,9</coordinates></LineString></Placemark>"));
    ASSERT_TRUE(track);
    ASSERT_EQ(track->segments.size(), 2u);
    EXPECT_EQ(track->segments[0]->description, description.substr(0, max));
    ASSERT_EQ(track->segments[0]->points.size(), tuples);
    EXPECT_NEAR(track->segments[0]->points.back()->longitude, 8.0 + 1e-6 * static_cast<double>(tuples - 1), 1e-9);
    EXPECT_EQ(track->segments[1]->points.size(), 2u) << "a single group beyond the limit is left out";
}

TEST(KMLWriter, IllFormedUtf8InTextsStillReadsBack)
{
    const std::string fffd = "\xEF\xBF\xBD";
    GpsTrack track;
    track.name = "Tour \xFF";
    auto segment = std::make_shared<TrackSegment>();
    segment->name = "M\xFCnchen & <Umgebung>";
    segment->description = "\xED\xA0\x80 \xEF\xBF\xBF";
    segment->points.push_back(std::make_shared<MapTrack::TrackPoint>(47.0, 8.0, 400.0f, 0, -1.0f, -1, 0.0f, -1));
    segment->points.push_back(std::make_shared<MapTrack::TrackPoint>(47.1, 8.1, 410.0f, 0, -1.0f, -1, 0.0f, -1));
    track.segments.push_back(segment);

    TempDirectory tmp;
    for (const char* name : {"bad.kml", "bad.kmz"}) {
        ASSERT_TRUE(KMLFileHandler::saveTrackToFile(tmp.file(name), &track)) << name;
        const auto read = KMLFileHandler::loadFile(tmp.file(name));
        ASSERT_TRUE(read) << name;
        ASSERT_EQ(read->segments.size(), 1u) << name;
        EXPECT_EQ(read->segments[0]->name, "M" + fffd + "nchen & <Umgebung>") << name;
        EXPECT_EQ(read->segments[0]->description, fffd + fffd + fffd + " " + fffd) << name;
        TestSupport::expectSameTracks(track, *read, false, false, name);
    }
}

TEST(KMLWriter, WritesKml21WithFixedFormats)
{
    GpsTrack track;
    track.name = "Tour <1> & 2";
    auto segment = std::make_shared<TrackSegment>();
    segment->name = "Segment 0";
    segment->description = "first";
    segment->points.push_back(std::make_shared<MapTrack::TrackPoint>(47.5, 8.25, 500.0f, 0, -1.0f, -1, 0.0f, -1));
    segment->points.push_back(std::make_shared<MapTrack::TrackPoint>(-1.0, 180.0, NAN, 0, -1.0f, -1, 0.0f, -1));
    segment->points.push_back(std::make_shared<MapTrack::TrackPoint>(NAN, 1.0, 1.0f, 0, -1.0f, -1, 0.0f, -1));
    track.segments.push_back(segment);
    track.segments.push_back(std::make_shared<TrackSegment>());

    const std::string expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<kml xmlns=\"http://earth.google.com/kml/2.1\">\n"
                                 "<Document>\n<name>Tesselin Map Viewer</name>\n"
                                 "<Folder>\n<name>Tour &lt;1&gt; &amp; 2</name>\n"
                                 "<Placemark>\n<name>Segment 0</name>\n<description>first</description>\n"
                                 "<MultiGeometry>\n<LineString>\n<coordinates>"
                                 "8.25000000,47.50000000,500.000000 180.00000000,-1.00000000,0.000000 "
                                 "</coordinates>\n</LineString>\n</MultiGeometry>\n</Placemark>\n"
                                 "<Placemark>\n<MultiGeometry>\n<LineString>\n<coordinates>"
                                 "</coordinates>\n</LineString>\n</MultiGeometry>\n</Placemark>\n"
                                 "</Folder>\n"
                                 "</Document>\n</kml>";
    EXPECT_EQ(KMLFileHandler::trackToKml(track), expected);

    TempDirectory tmp;
    ASSERT_TRUE(KMLFileHandler::saveTrackToFile(tmp.file("out.kml"), &track));
    EXPECT_EQ(TestSupport::readWholeFile(tmp.file("out.kml")), expected);
    EXPECT_FALSE(KMLFileHandler::saveTrackToFile(tmp.file("no/dir/out.kml"), &track));
    EXPECT_FALSE(KMLFileHandler::saveTrackToFile(tmp.file("no/dir/out.kmz"), &track));
    EXPECT_FALSE(KMLFileHandler::saveTrackToFile(tmp.file("x.kml"), nullptr));

    // A ".kmz" path gets a real archive whose document reads back.
    ASSERT_TRUE(KMLFileHandler::saveTrackToFile(tmp.file("out.KMZ"), &track));
    std::vector<std::string> entries;
    ASSERT_TRUE(ZipArchiveExtractor::listEntries(tmp.file("out.KMZ"), entries));
    EXPECT_EQ(entries, std::vector<std::string>{"doc.kml"});
    std::string document;
    ASSERT_TRUE(ZipArchiveExtractor::readEntryToMemory(tmp.file("out.KMZ"), "doc.kml", document));
    EXPECT_EQ(document, expected);
    const auto back = KMLFileHandler::loadFile(tmp.file("out.KMZ"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, "out.KMZ");
    EXPECT_EQ(pointsPerSegment(*back), (std::vector<size_t>{2, 0}));
    EXPECT_EQ(back->segments[0]->description, "first");
}

TEST(KMZReader, ChoosesTheDocumentAndRefusesHostileArchives)
{
    const std::string line = kml("<Placemark><LineString><coordinates>1,2,3</coordinates></LineString></Placemark>");
    const std::string twoLines = kml("<Placemark/><Placemark><LineString><coordinates>1,2,3 4,5,6</coordinates>"
                                     "</LineString></Placemark>");
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(100, '\0');
    ZipFixtureWriter::Entry bomb;
    bomb.name = "doc.kml";
    bomb.data = line;
    bomb.deflate = true;
    bomb.declaredSize = 4000000000LL;
    ZipFixtureWriter::Entry tooLarge = bomb;
    tooLarge.declaredSize = static_cast<int64_t>(KMLFileHandler::MAX_KMZ_DOCUMENT_SIZE) + 1;

    const struct {
        const char* label;
        std::vector<ZipFixtureWriter::Entry> entries;
        bool readable;
        std::vector<size_t> points;
    } cases[] = {
        {"doc.kml wins over an earlier KML", {{"a.kml", line}, {"doc.kml", twoLines}}, true, {0, 2}},
        {"no doc.kml: first KML", {{"img/pic.png", png}, {"files/Second.KML", twoLines}, {"b.kml", line}}, true, {0, 2}},
        {"picture first, then the document", {{"pic.png", png}, {"doc.kml", line}}, true, {1}},
        {"no KML at all", {{"hi.txt", "hello"}, {"pic.png", png}}, false, {}},
        {"empty document", {{"doc.kml", ""}}, false, {}},
        {"declared 4 GB", {bomb}, false, {}},
        {"declared just over the cap", {tooLarge}, false, {}},
        {"malformed document", {{"doc.kml", "<kml><Placemark><LineString><coordinates>1,2,3</coordinates>"}}, true, {1}},
    };
    for (const auto& c : cases) {
        TempDirectory tmp;
        ZipFixtureWriter zip;
        for (const auto& e : c.entries) {
            zip.addEntry(e);
        }
        ASSERT_TRUE(zip.writeTo(tmp.file("track.kmz")));
        const auto track = KMLFileHandler::loadFile(tmp.file("track.kmz"));
        ASSERT_EQ(static_cast<bool>(track), c.readable) << c.label;
        if (track) {
            EXPECT_EQ(track->name, "track.kmz") << c.label;
            EXPECT_EQ(pointsPerSegment(*track), c.points) << c.label;
        }
    }
    TempDirectory tmp;
    ASSERT_TRUE(TestSupport::writeWholeFile(tmp.file("plain.kmz"), line));
    EXPECT_FALSE(KMLFileHandler::loadFile(tmp.file("plain.kmz"))) << "KML text under a .kmz name is no archive";
}

namespace {

// Counts coordinate tuples of LineStrings and the placemarks by plain text search,
// independently of the XML reader.
struct TextCounts {
    size_t placemarks = 0;
    size_t lineTuples = 0;
};

TextCounts countByText(const std::string& text)
{
    TextCounts counts;
    for (size_t at = text.find("<Placemark"); at != std::string::npos; at = text.find("<Placemark", at + 1)) {
        ++counts.placemarks;
    }
    for (size_t at = text.find("<LineString"); at != std::string::npos; at = text.find("<LineString", at + 1)) {
        const size_t end = text.find("</LineString>", at);
        const size_t open = text.find("<coordinates>", at);
        if (open == std::string::npos || open > end) {
            continue;
        }
        const size_t close = text.find("</coordinates>", open);
        const std::string body = text.substr(open + 13, close - open - 13);
        size_t pos = 0;
        while (pos < body.size()) {
            while (pos < body.size() && std::isspace(static_cast<unsigned char>(body[pos]))) {
                ++pos;
            }
            size_t values = 0;
            bool any = false;
            while (pos < body.size() && !std::isspace(static_cast<unsigned char>(body[pos]))) {
                values += body[pos] == ',' ? 1 : 0;
                any = true;
                ++pos;
            }
            if (any) {
                ++values;
                counts.lineTuples += values == 2 ? 1 : (values % 3 == 0 ? values / 3 : 0);
            }
        }
    }
    return counts;
}

} // namespace

TEST(KMLSamples, LineStringSamplesGiveEveryTuple)
{
    const std::string dir = TestSupport::trackTestDataDir();
    if (dir.empty()) {
        GTEST_SKIP() << "test data folder " << TESSELIN_TESTDATA_DIR << " is absent";
    }
    for (const char* file : {"togeojson-linestring.kml", "togeojson-multigeometry.kml", "libkml-badcoords.kml",
                             "libkml-kmlsamples.kml", "libkml-all-gx.kml", "togeojson-selfclosing.kml",
                             "ogc-kml22-Placemark-TruncatedLineString.kml"}) {
        const TextCounts expected = countByText(TestSupport::readWholeFile(dir + "/" + file));
        const auto track = KMLFileHandler::loadFile(dir + "/" + file);
        ASSERT_TRUE(track) << file;
        EXPECT_EQ(track->segments.size(), expected.placemarks) << file;
        EXPECT_EQ(TestSupport::pointCount(*track), expected.lineTuples) << file;
    }
    const auto samples = KMLFileHandler::loadFile(dir + "/libkml-kmlsamples.kml");
    ASSERT_TRUE(samples);
    size_t withPoints = 0;
    for (const auto& segment : samples->segments) {
        withPoints += segment->points.empty() ? 0 : 1;
    }
    EXPECT_EQ(withPoints, 6u) << "one segment per LineString placemark";
}

TEST(KMLSamples, EveryKmlAndKmzReadsOrFailsCleanly)
{
    const std::string dir = TestSupport::trackTestDataDir();
    if (dir.empty()) {
        GTEST_SKIP() << "test data folder " << TESSELIN_TESTDATA_DIR << " is absent";
    }
    for (const std::string& file : filesWithSuffix(dir, ".kml")) {
        const auto track = KMLFileHandler::loadFile(dir + "/" + file);
        ASSERT_TRUE(track) << file;
        for (const auto& segment : track->segments) {
            for (const auto& p : segment->points) {
                EXPECT_TRUE(std::fabs(p->latitude) <= 90.0 && std::fabs(p->longitude) <= 180.0) << file;
            }
        }
    }
    const struct {
        const char* file;
        bool readable;
        size_t segments;
    } kmz[] = {
        {"libkml-doc.kmz", true, 1},             // doc.kml, not the earlier a.kml
        {"libkml-hier.kmz", true, 0},
        {"libkml-multikml-nodoc.kmz", true, 1},  // first KML entry
        {"libkml-nokml.kmz", false, 0},
        {"libkml-bad-pk-data.kmz", true, 1},
        {"libkml-bad-too-large.kmz", false, 0},  // declares 4 GiB
        {"libkml-overflow_bad_offset.kmz", false, 0},
        {"libkml-overflow_unzReadCurrentFile.kmz", false, 0},
    };
    for (const auto& c : kmz) {
        const auto track = KMLFileHandler::loadFile(dir + "/" + c.file);
        ASSERT_EQ(static_cast<bool>(track), c.readable) << c.file;
        if (track) {
            EXPECT_EQ(track->segments.size(), c.segments) << c.file;
            EXPECT_EQ(track->name, c.file);
        }
    }
    const auto doc = KMLFileHandler::loadFile(dir + "/libkml-doc.kmz");
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->segments.size(), 1u);
    EXPECT_EQ(doc->segments[0]->name, "doc.kml");
}
