/*
 * Compares what the reader decoded with the spec it was written from, returning a gtest
 * AssertionResult whose message names the first mismatch. Expected tags are the tag-table entries
 * for the ids, in order, followed by the fields the writer encodes separately, under fixed keys.
 * Positions must agree within 1e-6 degree on each axis. A way is checked against one chosen data
 * block of its WaySpec, node by node.
 */
#include "mapreader/support/MapReadAssertions.h"

#include <cmath>

namespace TesselinTest {

namespace {

// One microdegree, the resolution the writer rounds to.
const double TOLERANCE = 1e-6;

bool near(const MapCore::GeoPoint& a, const MapCore::GeoPoint& b)
{
    return std::fabs(a.latitude - b.latitude) <= TOLERANCE && std::fabs(a.longitude - b.longitude) <= TOLERANCE;
}

// table.at throws std::out_of_range for ids outside the table, negative ones included after the
// cast.
std::vector<MapCore::Tag> tableTags(const std::vector<int32_t>& ids, const std::vector<std::string>& table)
{
    std::vector<MapCore::Tag> tags;
    for (const int32_t id : ids) {
        tags.emplace_back(table.at(static_cast<size_t>(id)));
    }
    return tags;
}

std::string describe(const std::vector<MapCore::Tag>& tags)
{
    std::string text;
    for (const auto& tag : tags) {
        text += "[" + tag.key + "=" + tag.value + "]";
    }
    return text;
}

} // namespace

// Tag vectors are compared with !=, so this order (table tags, name, house number, elevation) must
// match the decoded order exactly.
std::vector<MapCore::Tag> expectedTags(const PoiSpec& poi, const std::vector<std::string>& table)
{
    std::vector<MapCore::Tag> tags = tableTags(poi.tagIds, table);
    if (poi.name) {
        tags.emplace_back("name", *poi.name);
    }
    if (poi.houseNumber) {
        tags.emplace_back("addr:housenumber", *poi.houseNumber);
    }
    if (poi.elevation) {
        // Elevation is expected as decimal text, so -12 becomes "-12".
        tags.emplace_back("ele", std::to_string(*poi.elevation));
    }
    return tags;
}

std::vector<MapCore::Tag> expectedTags(const WaySpec& way, const std::vector<std::string>& table)
{
    std::vector<MapCore::Tag> tags = tableTags(way.tagIds, table);
    if (way.name) {
        tags.emplace_back("name", *way.name);
    }
    if (way.houseNumber) {
        tags.emplace_back("addr:housenumber", *way.houseNumber);
    }
    if (way.ref) {
        tags.emplace_back("ref", *way.ref);
    }
    return tags;
}

::testing::AssertionResult matches(const MapReader::PointOfInterest& actual, const PoiSpec& written,
                                   const std::vector<std::string>& poiTags)
{
    if (actual.layer != written.layer) {
        return ::testing::AssertionFailure() << "layer " << int(actual.layer) << " instead of " << int(written.layer);
    }
    if (!near(actual.position, written.position)) {
        return ::testing::AssertionFailure()
            << "position " << actual.position.toString() << " instead of " << written.position.toString();
    }
    const auto tags = expectedTags(written, poiTags);
    if (actual.tags != tags) {
        return ::testing::AssertionFailure() << "tags " << describe(actual.tags) << " instead of " << describe(tags);
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult matches(const MapReader::Way& actual, const WaySpec& written, size_t dataBlock,
                                   const std::vector<std::string>& wayTags)
{
    if (actual.layer != written.layer) {
        return ::testing::AssertionFailure() << "layer " << int(actual.layer) << " instead of " << int(written.layer);
    }
    // A way written without a label position is expected to carry a default GeoPoint.
    const MapCore::GeoPoint label = written.labelPosition.value_or(MapCore::GeoPoint());
    if (!near(actual.labelPosition, label)) {
        return ::testing::AssertionFailure()
            << "label " << actual.labelPosition.toString() << " instead of " << label.toString();
    }
    const auto tags = expectedTags(written, wayTags);
    if (actual.tags != tags) {
        return ::testing::AssertionFailure() << "tags " << describe(actual.tags) << " instead of " << describe(tags);
    }
    // dataBlock picks which of the written data blocks this decoded way must match.
    if (dataBlock >= written.dataBlocks.size()) {
        return ::testing::AssertionFailure() << "no data block " << dataBlock;
    }
    const auto& blocks = written.dataBlocks[dataBlock];
    if (actual.geoPoints.size() != blocks.size()) {
        return ::testing::AssertionFailure()
            << actual.geoPoints.size() << " coordinate blocks instead of " << blocks.size();
    }
    for (size_t b = 0; b < blocks.size(); ++b) {
        if (actual.geoPoints[b].size() != blocks[b].size()) {
            return ::testing::AssertionFailure() << "coordinate block " << b << " has " << actual.geoPoints[b].size()
                                                 << " nodes instead of " << blocks[b].size();
        }
        for (size_t n = 0; n < blocks[b].size(); ++n) {
            if (!near(actual.geoPoints[b][n], blocks[b][n])) {
                return ::testing::AssertionFailure() << "node " << n << " of block " << b << " is "
                                                     << actual.geoPoints[b][n].toString() << " instead of "
                                                     << blocks[b][n].toString();
            }
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace TesselinTest
