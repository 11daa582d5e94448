// Track files from other programs, cut off at every tenth of their length, as a
// recording that stopped or a download that broke off leaves them.
#include "trackreader/GPXFileHandler.h"
#include "trackreader/KMLFileHandler.h"
#include "trackreader/support/TempDirectory.h"
#include "trackreader/support/TrackFileTestHelpers.h"

#include <expat.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using MapTrack::GpsTrack;
using MapTrack::TrackPoint;
using TestSupport::TempDirectory;

namespace {

// Where in the file a point of the reader's result ends, found by a parse of our own:
// the first byte after the point's element (GPX) or the byte that ends its coordinate
// tuple (KML: the white space, comma or "<" after it).
struct PointEnd {
    // Read from the file's own text with strtod and compared exactly with the reader's values in
    // endsOfReadPoints.
    double latitude = 0.0;
    double longitude = 0.0;
    // One past the ending byte, so a point counts as complete in a cut of n bytes when end <= n.
    long end = 0;
};

// True when name equals lower with ASCII letters in name taken in any case; lower must be written
// all in lower case. For example "TrkPt" matches "trkpt", while "trkpts" fails because name runs
// on past lower.
bool sameName(const char* name, const char* lower)
{
    for (; *lower; ++name, ++lower) {
        // OR with 0x20 lowers an ASCII capital letter and leaves a lower-case one as it is.
        if (*name == '\0' || (*name | 0x20) != *lower) {
            return false;
        }
    }
    return *name == '\0';
}

double number(const std::string& text)
{
    // Text that strtod cannot read gives 0.
    return std::strtod(text.c_str(), nullptr);
}

// Every trkpt and rtept element with its position and end.
class GpxPointEnds {
public:
    // The whole text goes to expat in a single final call, and the handlers fill points as the
    // parse advances.
    explicit GpxPointEnds(const std::string& data)
    {
        XML_Parser parser = XML_ParserCreate(nullptr);
        // The handlers read byte positions through m_parser, so it must be set before parsing
        // starts.
        m_parser = parser;
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, &GpxPointEnds::start, &GpxPointEnds::end);
        XML_Parse(parser, data.data(), static_cast<int>(data.size()), 1);
        XML_ParserFree(parser);
    }
    std::vector<PointEnd> points;

private:
    // Element names match in any case, while the attributes below must be exactly "lat" and "lon".
    static bool isPoint(const char* name) { return sameName(name, "trkpt") || sameName(name, "rtept"); }
    static void start(void* self, const char* name, const char** attributes)
    {
        if (!isPoint(name)) {
            return;
        }
        PointEnd point;
        // Expat passes attributes as name, value pairs closed by a null name.
        for (const char** a = attributes; a[0]; a += 2) {
            if (std::strcmp(a[0], "lat") == 0) {
                point.latitude = number(a[1]);
            } else if (std::strcmp(a[0], "lon") == 0) {
                point.longitude = number(a[1]);
            }
        }
        // The point is recorded at its start tag; a missing lat or lon stays 0.
        static_cast<GpxPointEnds*>(self)->points.push_back(point);
    }
    static void end(void* self, const char* name)
    {
        auto* me = static_cast<GpxPointEnds*>(self);
        if (isPoint(name)) {
            // The end tag's byte index plus its byte count is the first byte after the element;
            // for an empty element such as <trkpt .../> the event is its single tag, so end falls
            // just after "/>".
            me->points.back().end = XML_GetCurrentByteIndex(me->m_parser) + XML_GetCurrentByteCount(me->m_parser);
        }
    }
    XML_Parser m_parser = nullptr;
};

// Every coordinate tuple of a LineString in a Placemark with its end.
class KmlPointEnds {
public:
    explicit KmlPointEnds(const std::string& data)
    {
        XML_Parser parser = XML_ParserCreate(nullptr);
        m_parser = parser;
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, &KmlPointEnds::start, &KmlPointEnds::end);
        XML_SetCharacterDataHandler(parser, &KmlPointEnds::text);
        XML_Parse(parser, data.data(), static_cast<int>(data.size()), 1);
        XML_ParserFree(parser);
    }
    std::vector<PointEnd> points;

private:
    // True only inside coordinates whose parent is LineString, with at least one Placemark open
    // further up.
    bool inLineCoordinates() const
    {
        const size_t n = m_elements.size();
        return m_placemarks > 0 && n >= 2 && m_elements[n - 1] == "coordinates" && m_elements[n - 2] == "linestring";
    }
    static void start(void* self, const char* name, const char**)
    {
        auto* me = static_cast<KmlPointEnds*>(self);
        // Names are lowered so that Placemark, LineString and coordinates match in any case.
        std::string lower = name;
        for (char& c : lower) {
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
        me->m_placemarks += lower == "placemark" ? 1 : 0;
        me->m_elements.push_back(lower);
        // Every start tag drops the collected text, so only text since the last opened element is
        // split when coordinates closes.
        me->m_text.clear();
        me->m_offsets.clear();
    }
    static void end(void* self, const char*)
    {
        auto* me = static_cast<KmlPointEnds*>(self);
        if (me->inLineCoordinates()) {
            // The added space ends the last tuple; its offset is the "<" of the end tag, so a
            // tuple written right up to the end tag ends there.
            me->m_text += ' ';
            me->m_offsets.push_back(XML_GetCurrentByteIndex(me->m_parser));
            me->splitTuples();
        }
        // The count drops before the element leaves the stack, keeping m_placemarks equal to the
        // placemarks still open.
        me->m_placemarks -= me->m_elements.back() == "placemark" ? 1 : 0;
        me->m_elements.pop_back();
    }
    static void text(void* self, const char* text, int length)
    {
        auto* me = static_cast<KmlPointEnds*>(self);
        if (!me->inLineCoordinates()) {
            return;
        }
        // m_offsets holds, index for index with m_text, the file offset each character came from.
        const long start = XML_GetCurrentByteIndex(me->m_parser);
        // Text that the parser changed (a reference, a CR LF) counts from its first byte.
        const bool verbatim = XML_GetCurrentByteCount(me->m_parser) == length;
        for (int i = 0; i < length; ++i) {
            me->m_text += text[i];
            me->m_offsets.push_back(verbatim ? start + i : start);
        }
    }
    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
    // Splits m_text into tokens at white space and each token into values at commas; a token of 2
    // values is one longitude, latitude pair, a token whose value count is a multiple of 3 holds
    // that many thirds of tuples, and any other token is dropped. For "1,2,3,4,5,6 " the commas
    // sit at 1, 3, 5, 7, 9 and the space at 11, giving points (1, 2) ending after the comma at 5
    // and (4, 5) ending after the space at 11.
    void splitTuples()
    {
        size_t i = 0;
        while (i < m_text.size()) {
            while (i < m_text.size() && isSpace(m_text[i])) {
                ++i;
            }
            std::vector<size_t> valueStarts;
            std::vector<size_t> separators; // the comma or white space after each value
            size_t valueStart = i;
            while (i < m_text.size() && !isSpace(m_text[i])) {
                if (m_text[i] == ',') {
                    valueStarts.push_back(valueStart);
                    separators.push_back(i);
                    valueStart = i + 1;
                }
                ++i;
            }
            // Reached only when white space ran to the end of the text; the outer loop then stops.
            if (i == valueStart && valueStarts.empty()) {
                continue;
            }
            valueStarts.push_back(valueStart);
            separators.push_back(i);
            const size_t values = valueStarts.size();
            const size_t perTuple = values == 2 ? 2 : 3;
            if (values != 2 && values % 3 != 0) {
                continue;
            }
            for (size_t first = 0; first < values; first += perTuple) {
                PointEnd point;
                point.longitude = number(m_text.substr(valueStarts[first], separators[first] - valueStarts[first]));
                point.latitude =
                    number(m_text.substr(valueStarts[first + 1], separators[first + 1] - valueStarts[first + 1]));
                // The tuple ends at the separator after its last value; adding 1 makes end the
                // first byte past it, in file offsets through m_offsets.
                point.end = m_offsets[separators[first + perTuple - 1]] + 1;
                points.push_back(point);
            }
        }
    }
    XML_Parser m_parser = nullptr;
    std::vector<std::string> m_elements;
    int m_placemarks = 0;
    std::string m_text;
    std::vector<long> m_offsets;
};

// The points of all segments, in segment order, as one list.
std::vector<std::shared_ptr<TrackPoint>> allPoints(const GpsTrack& track)
{
    std::vector<std::shared_ptr<TrackPoint>> points;
    for (const auto& segment : track.segments) {
        points.insert(points.end(), segment->points.begin(), segment->points.end());
    }
    return points;
}

// The end of each point that the reader gave for the whole file, matched in order with
// the elements or tuples found by our own parse (the reader leaves bad ones out).
bool endsOfReadPoints(const std::vector<std::shared_ptr<TrackPoint>>& read, const std::vector<PointEnd>& found,
                      std::vector<long>& ends)
{
    ends.clear();
    // Greedy: a candidate is taken only if it equals the next unmatched read point, so candidates
    // the reader left out are skipped, and ends stays in file order and therefore ascending.
    for (const PointEnd& candidate : found) {
        if (ends.size() < read.size() && read[ends.size()]->latitude == candidate.latitude
            && read[ends.size()]->longitude == candidate.longitude) {
            ends.push_back(candidate.end);
        }
    }
    // False when some read point found no candidate, for instance a position the parse here did
    // not see.
    return ends.size() == read.size();
}

// Loads the whole file, finds where each of its points ends, then writes the first one to nine
// tenths of its bytes over one temporary file and requires each cut to load as a track holding
// exactly the points that ended inside it, equal to the whole file's in position, altitude and
// time.
void checkCuts(const std::string& dir, const std::string& name, bool gpx)
{
    const std::string data = TestSupport::readWholeFile(dir + "/" + name);
    ASSERT_FALSE(data.empty()) << name;
    const auto load = [gpx](const std::string& path) {
        return gpx ? MapTrack::GPXFileHandler::loadFile(path) : MapTrack::KMLFileHandler::loadFile(path);
    };
    const auto whole = load(dir + "/" + name);
    ASSERT_TRUE(whole) << name;
    const auto wholePoints = allPoints(*whole);
    std::vector<long> ends;
    ASSERT_TRUE(endsOfReadPoints(wholePoints, gpx ? GpxPointEnds(data).points : KmlPointEnds(data).points, ends))
        << name << ": the reader's points do not match the file's";

    TempDirectory tmp;
    const std::string cutPath = tmp.file(name);
    for (int tenth = 1; tenth <= 9; ++tenth) {
        // Rounds down: a 1005-byte file at tenth 3 keeps 301 bytes.
        const size_t length = data.size() * static_cast<size_t>(tenth) / 10;
        ASSERT_TRUE(TestSupport::writeWholeFile(cutPath, data.substr(0, length)));
        const auto cut = load(cutPath);
        ASSERT_TRUE(cut) << name << " cut at " << length;
        size_t ended = 0;
        // Because ends ascends, counting stops at the first point that ends past the cut.
        while (ended < ends.size() && ends[ended] <= static_cast<long>(length)) {
            ++ended;
        }
        const auto cutPoints = allPoints(*cut);
        // A point cut through must be left out, not kept in part.
        ASSERT_EQ(cutPoints.size(), ended) << name << " cut at " << length << " of " << data.size();
        for (size_t i = 0; i < ended; ++i) {
            const TrackPoint& expected = *wholePoints[i];
            const TrackPoint& actual = *cutPoints[i];
            ASSERT_TRUE(actual.latitude == expected.latitude && actual.longitude == expected.longitude
                        && actual.altitude == expected.altitude && actual.time == expected.time)
                << name << " cut at " << length << ": point " << i << " differs";
        }
    }
}

} // namespace

TEST(TrackFileCuts, GpxAndKmlSamplesKeepEveryPointThatEndedBeforeTheCut)
{
    const std::string dir = TestSupport::trackTestDataDir();
    // Skips rather than fails when the test data folder is not there.
    if (dir.empty()) {
        GTEST_SKIP() << "test data folder " << TESSELIN_TESTDATA_DIR << " is absent";
    }
    size_t files = 0;
    for (const std::string& name : TestSupport::filesWithSuffix(dir, ".gpx")) {
        checkCuts(dir, name, true);
        ++files;
    }
    for (const std::string& name : TestSupport::filesWithSuffix(dir, ".kml")) {
        checkCuts(dir, name, false);
        ++files;
    }
    // At least one sample must have been checked, so an empty folder cannot pass.
    EXPECT_GT(files, 0u);
}

TEST(TrackFileCuts, CutKmzArchivesFailCleanly)
{
    const std::string dir = TestSupport::trackTestDataDir();
    if (dir.empty()) {
        GTEST_SKIP() << "test data folder " << TESSELIN_TESTDATA_DIR << " is absent";
    }
    TempDirectory tmp;
    for (const std::string& name : TestSupport::filesWithSuffix(dir, ".kmz")) {
        const std::string data = TestSupport::readWholeFile(dir + "/" + name);
        for (int tenth = 1; tenth <= 9; ++tenth) {
            const size_t length = data.size() * static_cast<size_t>(tenth) / 10;
            ASSERT_TRUE(TestSupport::writeWholeFile(tmp.file(name), data.substr(0, length)));
            // An archive without its directory gives no track; what matters is a clean end.
            const auto track = MapTrack::KMLFileHandler::loadFile(tmp.file(name));
            // A cut archive may still give a track; only then is its name checked against the file
            // name.
            if (track) {
                EXPECT_EQ(track->name, name);
            }
        }
    }
}
