/*
 * Unit tests pin down the core value types: tile hashing and ordering, coordinate range checks,
 * parsing of tags and boxes from text, text forms, UTF-8 decoding and the defaults of the map
 * settings. MapSettings is process-wide, and its scale factor also changes Tile pixel positions,
 * so each test that changes the scale factor sets it back to 1.0 or destroys the instance before
 * it ends.
 */
#include "core/BoundingBox.h"
#include "core/GeoPoint.h"
#include "core/MapPosition.h"
#include "core/MapSettings.h"
#include "core/Point.h"
#include "core/StringHelpers.h"
#include "core/Tag.h"
#include "core/Tile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>

using namespace MapCore;

TEST(Tile, HashFollowsTheKeyScheme)
{
    // The expected hashes fit h(0,0,0) + 961·x + 31·y + zoom: for 128, 128, 8 that is 208537 +
    // 123008 + 3968 + 8 = 335521, and two tiles that differ only in zoom, 12 against 7, differ by
    // 5.
    EXPECT_EQ(Tile(0, 0, 0).hashCodeValue, 208537);
    EXPECT_EQ(Tile(128, 128, 8).hashCodeValue, 335521);
    EXPECT_EQ(Tile(5, 9, 12).hashCodeValue - Tile(5, 9, 7).hashCodeValue, 5);
    // fold maps 2^32 to 1, so coordinates that differ by 2^32 give the same tile hash, as the next
    // line shows.
    EXPECT_EQ(Tile::fold(int64_t(1) << 32), 1);
    EXPECT_EQ(Tile(int64_t(1) << 32, 0, 0).hashCodeValue, Tile(1, 0, 0).hashCodeValue);
    // Wrapping arithmetic must not trap under the sanitizers.
    EXPECT_NO_THROW(Tile(std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min(), 255));
}

TEST(Tile, CollidingHashesAreStillDistinctKeys)
{
    const Tile a(11, 20, 14);
    const Tile b(10, 51, 14); // 961 * 1 == 31 * 31
    ASSERT_EQ(a.hashCodeValue, b.hashCodeValue);
    EXPECT_FALSE(a == b);
    // With equal hashes the ordering must still tell the tiles apart, or a map keyed by it would
    // merge them.
    EXPECT_TRUE(a < b || b < a);

    // The comparator orders by tile value, not by pointer: the fresh shared_ptrs made for the
    // lookups below still find the stored entries.
    std::map<std::shared_ptr<Tile>, int, Tile::s_compare_tile> byTile;
    byTile[std::make_shared<Tile>(a)] = 1;
    byTile[std::make_shared<Tile>(b)] = 2;
    ASSERT_EQ(byTile.size(), 2u);
    EXPECT_EQ(byTile[std::make_shared<Tile>(a)], 1);
    EXPECT_EQ(byTile[std::make_shared<Tile>(b)], 2);
}

TEST(Tile, PixelPositionsScaledAndUnscaled)
{
    const Tile tile(3, 5, 4);
    // Unscaled pixels are the tile index times 256: 3 gives 768 and 5 gives 1280.
    EXPECT_EQ(tile.getPixelX(false), 768);
    EXPECT_EQ(tile.getPixelY(false), 1280);
    // The scale factor is global, so it is set back to 1.0 right after use; at 1.5, 768 becomes
    // 1152.
    MapSettings::setScaleFactor(1.5f);
    EXPECT_EQ(tile.getPixelX(true), 1152);
    MapSettings::setScaleFactor(1.0f);
    EXPECT_EQ(tile.getPixelX(true), 768);
    EXPECT_EQ(tile.toString(), "tileX=3, tileY=5, zoomLevel=4");
}

TEST(GeoPoint, OutOfRangeAndNaNBecomeZero)
{
    struct Case {
        double lat, lon, expectLat, expectLon;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A latitude outside [-90, 90], NaN or infinite, becomes 0 without touching the longitude, and
    // likewise a longitude outside [-180, 180]; both ends of each range are kept.
    const Case cases[] = {
        {91, 10, 0, 10},     {nan, 200, 0, 0},   {-90, 180, -90, 180}, {90, -180, 90, -180},
        {-90.0001, 5, 0, 5}, {45, -180.5, 45, 0}, {inf, -inf, 0, 0},    {47.1, 8.5, 47.1, 8.5},
    };
    for (const Case& c : cases) {
        const GeoPoint p(c.lat, c.lon);
        EXPECT_EQ(p.latitude, c.expectLat) << c.lat << "," << c.lon;
        EXPECT_EQ(p.longitude, c.expectLon) << c.lat << "," << c.lon;
    }
    // Equality is exact: a longitude that differs by 1e-7 already counts as different.
    EXPECT_EQ(GeoPoint(0.1, 0.2), GeoPoint(0.1, 0.2));
    EXPECT_NE(GeoPoint(0.1, 0.2), GeoPoint(0.1, 0.2000001));
    EXPECT_EQ(MapPosition(GeoPoint(1.5, 2), 7).toString(), "geoPoint=latitude=1.500000, longitude=2.000000, zoomLevel=7");
}

TEST(Tag, ParsesKeyValueText)
{
    struct Case {
        const char* text;
        const char* key;
        const char* value;
    };
    // Text splits at the first '=', so later ones stay in the value; either side may be empty, and
    // text without '=' serves as both key and value.
    const Case cases[] = {
        {"place=country", "place", "country"}, {"a=b=c", "a", "b=c"}, {"=x", "", "x"},
        {"building", "building", "building"},  {"k=", "k", ""},
    };
    for (const Case& c : cases) {
        const Tag tag{std::string(c.text)};
        EXPECT_EQ(tag.key, c.key) << c.text;
        EXPECT_EQ(tag.value, c.value) << c.text;
    }
    EXPECT_EQ(Tag("a", "b"), Tag(std::string("a=b")));
    EXPECT_NE(Tag("a", "b"), Tag("a", "c"));
    EXPECT_EQ(Tag("k", "v").toString(), "key=k, value=v");
}

TEST(BoundingBox, EqualityToleranceAndTextForm)
{
    const BoundingBox box(1, 2, 3, 4);
    EXPECT_EQ(box.minLatitude, 1);
    EXPECT_EQ(box.minLongitude, 2);
    EXPECT_EQ(box.maxLatitude, 3);
    EXPECT_EQ(box.maxLongitude, 4);
    // Equality allows a tolerance that lies between 5e-11, which still matches, and 2e-10, which
    // does not.
    EXPECT_EQ(box, BoundingBox(1 + 5e-11, 2, 3, 4 - 5e-11));
    EXPECT_NE(box, BoundingBox(1 + 2e-10, 2, 3, 4));
    // The text form needs exactly four comma-separated numbers; three, or a trailing comma that
    // makes a fifth field, give a default box.
    EXPECT_EQ(BoundingBox(std::string("1,2,3,4")), box);
    EXPECT_EQ(BoundingBox(std::string("1,2,3")), BoundingBox());
    EXPECT_EQ(BoundingBox(std::string("1,2,3,4,")), BoundingBox());
    EXPECT_EQ(box.toString(), "minLatitude=1.000000, minLongitude=2.000000, maxLatitude=3.000000, maxLongitude=4.000000");
    EXPECT_TRUE(box.contains(GeoPoint(2, 3)));
    EXPECT_FALSE(box.contains(GeoPoint(0, 3)));
}

TEST(Point, EqualityAndText)
{
    EXPECT_EQ(Point(1, 2), Point(1, 2));
    EXPECT_NE(Point(1, 2), Point(1, 2.5));
    EXPECT_EQ(Point(1, 2).toString(), "x=1.000000, y=2.000000");
}

TEST(StringHelpers, DecodesOnlyTheValidPrefix)
{
    struct Case {
        std::string bytes;
        std::vector<uint32_t> expected;
    };
    // Decoding stops at the first invalid or incomplete sequence and keeps the code points before
    // it, so each case expects only the valid prefix.
    const Case cases[] = {
        {"abc", {97, 98, 99}},
        {"\x41\xC3\xA9", {65, 233}},
        {"\x41\xC3", {65}},                            // truncated
        {"\x41\xC0\x80", {65}},                        // overlong NUL
        {"\xED\xA0\x80", {}},                          // surrogate
        {"\x41\x80", {65}},                            // stray continuation byte
        {"\x41\xF8\x88\x80\x80\x80", {65}},            // five-byte lead
        {"\xF4\x90\x80\x80", {}},                      // above U+10FFFF
        {"\xF0\x9F\x98\x80z", {0x1F600, 'z'}},          // four-byte sequence
        {"\xE2\x82\xAC\xC3\x28", {0x20AC}},            // bad continuation ends the prefix
        {std::string("a\0b", 3), {'a', 0, 'b'}},       // NUL is a code point
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> out;
        StringHelpers::convertTextToUTF32(c.bytes, out);
        EXPECT_EQ(out, c.expected) << c.bytes;
    }
    // Output is appended to what the vector already holds.
    std::vector<uint32_t> appended{1};
    StringHelpers::convertTextToUTF32("x", appended);
    EXPECT_EQ(appended, (std::vector<uint32_t>{1, 'x'}));
}

TEST(StringHelpers, EndsWithComparesTheLastBytes)
{
    // Comparison is on raw bytes and case-sensitive; here an empty suffix matches and a suffix
    // longer than the text does not.
    EXPECT_TRUE(StringHelpers::endsWith("x/12.tile", ".tile"));
    EXPECT_TRUE(StringHelpers::endsWith("tile", "tile"));
    EXPECT_TRUE(StringHelpers::endsWith("theme.xml", ""));
    EXPECT_FALSE(StringHelpers::endsWith("ile", "tile"));
    EXPECT_FALSE(StringHelpers::endsWith("theme.XML", "xml"));
    EXPECT_FALSE(StringHelpers::endsWith("", "x"));
}

TEST(MapSettings, DefaultsAndScaleFactor)
{
    // The instance is destroyed first so that settings left by earlier tests cannot change the
    // defaults checked here.
    MapSettings::destroyInstance();
    MapSettings* settings = MapSettings::getInstance();
    EXPECT_EQ(MapSettings::getTileSizeScaled(), 256.0f);
    EXPECT_EQ(MapSettings::getScaleFactor(), 1.0f);
    EXPECT_EQ(settings->userAgent, "Mozilla Firefox");
    EXPECT_EQ(settings->diskCacheCapacity, 200);
    EXPECT_EQ(settings->memoryCacheCapacity, 100);
    EXPECT_EQ(settings->textScale, 1.0f);
    EXPECT_FALSE(settings->startMapPosition);
    EXPECT_FALSE(settings->tileCacheDir.empty());
    MapSettings::setScaleFactor(1.5f);
    // Tile size 256 times scale factor 1.5 gives 384, while the user scale factor is separate and
    // stays 1.0.
    EXPECT_EQ(MapSettings::getTileSizeScaled(), 384.0f);
    EXPECT_EQ(MapSettings::getUserScaleFactor(), 1.0f);
    MapSettings::destroyInstance();
    // After destroyInstance the static getter reports 256 again, so the scale factor does not
    // outlive the instance.
    EXPECT_EQ(MapSettings::getTileSizeScaled(), 256.0f);
}
