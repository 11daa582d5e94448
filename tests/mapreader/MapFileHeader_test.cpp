/*
 * Checks that MapFileHeader parses headers made by the test writer. It covers fields read back,
 * defaults for absent optional fields, each validation rule with its exact message, truncated
 * input, the table mapping each zoom level to a sub-file, and the block grid of a sub-file. Each
 * test builds a MapFileSpec, lets MapFileWriter turn it into bytes, and reads them through
 * readHeader, which wraps the bytes in a MemoryFile and a ReadBuffer. On success the header
 * exposes a MapFileInfo and the per-zoom sub-file table. On failure the result carries a message
 * and the header keeps no info.
 */
#include "mapreader/MapFileHeader.h"
#include "mapreader/MapFileInfo.h"
#include "mapreader/ReadBuffer.h"
#include "mapreader/SubFileParameter.h"
#include "mapreader/SubFileParameterBuilder.h"
#include "mapreader/support/MapFileWriter.h"
#include "mapreader/support/MemoryFile.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using MapReader::FileOpenResult;
using MapReader::MapFileHeader;
using MapReader::ReadBuffer;
using TesselinTest::MapFileSpec;
using TesselinTest::MapFileWriter;
using TesselinTest::MemoryFile;
using TesselinTest::SubFileSpec;

namespace {

// Keeps the open result and the header it came from together, so a test can check the status first
// and then inspect what was parsed.
struct Opened {
    std::shared_ptr<FileOpenResult> result;
    MapFileHeader header;
};

std::unique_ptr<Opened> readHeader(const std::vector<uint8_t>& bytes)
{
    auto opened = std::make_unique<Opened>();
    auto file = std::make_shared<MemoryFile>(bytes);
    ReadBuffer buffer(file);
    // The real byte count is passed in so the header can compare it with the size stored in the
    // file, which the file_size case relies on.
    opened->result = opened->header.readHeader(buffer, file->getFileSize());
    return opened;
}

// Only the base zoom and zoom range are set; every other SubFileSpec field keeps its default.
SubFileSpec subFile(uint8_t base, uint8_t minZoom, uint8_t maxZoom)
{
    SubFileSpec sub;
    sub.baseZoom = base;
    sub.minZoom = minZoom;
    sub.maxZoom = maxZoom;
    return sub;
}

// A header with every optional field: the sample of a writer of the format.
MapFileSpec fullSpec()
{
    MapFileSpec spec;
    spec.mapDate = 1335871456973LL;
    spec.startPosition = MapCore::GeoPoint(0.15, 0.25);
    spec.startZoomLevel = 16;
    spec.languagePreference = "en";
    spec.comment = "testcomment";
    spec.createdBy = "mapsforge-map-writer-0.3.1-SNAPSHOT";
    // The three ranges 0–6, 7–11 and 12–21 meet without gaps, so every zoom from 0 to 21 has a
    // sub-file.
    spec.subFiles = {subFile(3, 0, 6), subFile(10, 7, 11), subFile(14, 12, 21)};
    return spec;
}

TEST(MapFileHeader, FileWithEveryOptionalFieldReadsBack)
{
    const auto opened = readHeader(MapFileWriter::write(fullSpec()));
    ASSERT_TRUE(opened->result->isSuccess()) << opened->result->errorMessage;
    EXPECT_EQ(opened->result, FileOpenResult::SUCCESS); // the shared object itself
    const auto& info = *opened->header.getMapFileInfo();
    // fullSpec sets no version, bounding box, tile size or projection, so these checks rely on the
    // defaults the spec and writer supply.
    EXPECT_EQ(info.fileVersion, 3);
    EXPECT_EQ(info.mapDate, 1335871456973LL);
    EXPECT_DOUBLE_EQ(info.boundingBox->minLatitude, 0.1);
    EXPECT_DOUBLE_EQ(info.boundingBox->minLongitude, 0.2);
    EXPECT_DOUBLE_EQ(info.boundingBox->maxLatitude, 0.3);
    EXPECT_DOUBLE_EQ(info.boundingBox->maxLongitude, 0.4);
    EXPECT_EQ(info.tilePixelSize, 256);
    EXPECT_EQ(info.projectionName, "Mercator");
    EXPECT_FALSE(info.debugFile);
    EXPECT_DOUBLE_EQ(info.startPosition.latitude, 0.15);
    EXPECT_DOUBLE_EQ(info.startPosition.longitude, 0.25);
    EXPECT_EQ(info.startZoomLevel, 16);
    EXPECT_EQ(info.languagePreference, "en");
    EXPECT_EQ(info.comment, "testcomment");
    EXPECT_EQ(info.createdBy, "mapsforge-map-writer-0.3.1-SNAPSHOT");
    EXPECT_EQ(info.numberOfSubFiles, 3);
    // No tag tables were given, so both read as empty rather than failing.
    EXPECT_TRUE(info.poiTags.empty());
    EXPECT_TRUE(info.wayTags.empty());
    // The header's range runs from the lowest minimum to the highest maximum of all sub-files: 0
    // from the first entry, 21 from the third.
    EXPECT_EQ(opened->header.zoomLevelMinimum, 0);
    EXPECT_EQ(opened->header.zoomLevelMaximum, 21);
}

TEST(MapFileHeader, AbsentOptionalFieldsTakeTheirDefaults)
{
    MapFileSpec spec = MapFileSpec::simple(47.0, 8.4, 48.0, 9.8, 10, 0, 17);
    const auto opened = readHeader(MapFileWriter::write(spec));
    ASSERT_TRUE(opened->result->isSuccess()) << opened->result->errorMessage;
    const auto& info = *opened->header.getMapFileInfo();
    EXPECT_EQ(info.startPosition, MapCore::GeoPoint(0, 0));
    // An absent start zoom reads as 8; the next test assumes the same default through value_or(8).
    EXPECT_EQ(info.startZoomLevel, 8);
    // Absent strings read as empty, while a present but empty language preference is rejected (see
    // the language_empty case).
    EXPECT_EQ(info.languagePreference, "");
    EXPECT_EQ(info.comment, "");
    EXPECT_EQ(info.createdBy, "");
}

TEST(MapFileHeader, EachOptionalFieldAloneReadsBack)
{
    // Alone, each field must not shift the ones after it.
    const std::vector<std::function<void(MapFileSpec&)>> variants = {
        [](MapFileSpec& s) { s.startPosition = MapCore::GeoPoint(-33.5, 151.25); },
        [](MapFileSpec& s) { s.startZoomLevel = 22; },
        [](MapFileSpec& s) { s.languagePreference = "de"; },
        [](MapFileSpec& s) { s.comment = "Kommentar äöü"; },
        [](MapFileSpec& s) { s.createdBy = "writer"; },
        [](MapFileSpec& s) { s.debugFile = true; },
    };
    // Each pass starts from a fresh spec, so exactly one optional field is present besides the way
    // tag.
    for (size_t i = 0; i < variants.size(); ++i) {
        MapFileSpec spec = MapFileSpec::simple(0.1, 0.2, 0.3, 0.4, 8, 0, 12);
        // A known way tag is checked in every pass; if a lone optional field were read with the
        // wrong length, the tag read after it would come out wrong.
        spec.wayTags = {"highway=primary"};
        variants[i](spec);
        const auto opened = readHeader(MapFileWriter::write(spec));
        ASSERT_TRUE(opened->result->isSuccess()) << "variant " << i << ": " << opened->result->errorMessage;
        const auto& info = *opened->header.getMapFileInfo();
        // For fields the variant left unset, value_or yields the value the reader must produce:
        // the default point, zoom 8 or an empty string.
        EXPECT_EQ(info.startPosition, spec.startPosition.value_or(MapCore::GeoPoint()));
        EXPECT_EQ(info.startZoomLevel, spec.startZoomLevel.value_or(8));
        EXPECT_EQ(info.languagePreference, spec.languagePreference.value_or(""));
        EXPECT_EQ(info.comment, spec.comment.value_or(""));
        EXPECT_EQ(info.createdBy, spec.createdBy.value_or(""));
        // debugFile is a plain flag in the spec rather than an optional, so it is compared
        // directly.
        EXPECT_EQ(info.debugFile, spec.debugFile);
        ASSERT_EQ(info.wayTags.size(), 1u) << "variant " << i;
        EXPECT_EQ(info.wayTags[0], MapCore::Tag("highway", "primary"));
    }
}

TEST(MapFileHeader, StartPositionOutOfRangeBecomesZero)
{
    MapFileSpec spec = MapFileSpec::simple(0.1, 0.2, 0.3, 0.4, 8, 0, 12);
    // 91000000 microdegrees is 91° of latitude, past the ±90° limit. The reader therefore zeroes
    // the latitude, while the valid longitude 12500000 still reads as 12.5°.
    spec.startPositionMicrodegrees = std::make_pair(91000000, 12500000);
    const auto opened = readHeader(MapFileWriter::write(spec));
    ASSERT_TRUE(opened->result->isSuccess());
    EXPECT_EQ(opened->header.getMapFileInfo()->startPosition, MapCore::GeoPoint(0.0, 12.5));
}

TEST(MapFileHeader, TagTablesKeepFileOrderAndSplitAtTheFirstEqualsSign)
{
    MapFileSpec spec = MapFileSpec::simple(0.1, 0.2, 0.3, 0.4, 8, 0, 12);
    // The cases are a plain pair, a tag with no '=' (key and value both become the whole text),
    // several '=' (split at the first), an empty key, and multi-byte UTF-8 kept as written.
    spec.poiTags = {"highway=primary", "building", "a=b=c", "=x", "name=Zürich 北京"};
    spec.wayTags = {"natural=coastline"};
    const auto opened = readHeader(MapFileWriter::write(spec));
    ASSERT_TRUE(opened->result->isSuccess());
    const auto& info = *opened->header.getMapFileInfo();
    const std::vector<MapCore::Tag> expected = {{"highway", "primary"}, {"building", "building"}, {"a", "b=c"},
                                                {"", "x"}, {"name", "Zürich 北京"}};
    EXPECT_EQ(info.poiTags, expected);
    EXPECT_EQ(info.wayTags, (std::vector<MapCore::Tag>{{"natural", "coastline"}}));
}

// One row of the parameterized check: name becomes the test's suffix, and change edits a copy of
// fullSpec before it is written.
struct FailureCase {
    const char* name;
    std::function<void(MapFileSpec&)> change;
    // Empty when the file must open.
    std::string message;
};

class MapFileHeaderChecks : public ::testing::TestWithParam<FailureCase> {};

TEST_P(MapFileHeaderChecks, ReportTheFirstFailingFieldWithItsMessage)
{
    // Every case starts from the valid fullSpec, so only the edited field can make the header
    // fail.
    MapFileSpec spec = fullSpec();
    GetParam().change(spec);
    const auto opened = readHeader(MapFileWriter::write(spec));
    // Success must return the shared SUCCESS object and keep the info. Failure must return a
    // different object with the exact message and leave no info behind.
    if (GetParam().message.empty()) {
        EXPECT_TRUE(opened->result->isSuccess()) << opened->result->errorMessage;
        EXPECT_EQ(opened->result, FileOpenResult::SUCCESS);
        EXPECT_NE(opened->header.getMapFileInfo(), nullptr);
    } else {
        EXPECT_FALSE(opened->result->isSuccess());
        EXPECT_FALSE(opened->result->success);
        EXPECT_NE(opened->result, FileOpenResult::SUCCESS);
        EXPECT_EQ(opened->result->errorMessage, GetParam().message);
        EXPECT_EQ(opened->header.getMapFileInfo(), nullptr);
    }
}

// A tiny area, so that fine base zoom levels still have a small grid.
void tinyArea(MapFileSpec& s)
{
    s.minLatitude = 0.1;
    s.minLongitude = 0.2;
    s.maxLatitude = 0.1001;
    s.maxLongitude = 0.2001;
}

// Most limits are tested on both sides. A remaining header size of 69 or 1000001 fails while 70
// and 1000000 pass that check. Map date 1200000000000 opens and one less fails; start zoom 22
// opens and 23 fails; base zoom 20 opens and 21 fails. Start address 70 opens, 69 fails, and so
// does an address equal to the file length. min_zoom_23 also raises the maximum so the range check
// cannot fire first, and version 0x100003 fails even though its low byte is 3.
INSTANTIATE_TEST_SUITE_P(
    All, MapFileHeaderChecks,
    ::testing::Values(
        FailureCase{"valid", [](MapFileSpec&) {}, ""},
        FailureCase{"magic", [](MapFileSpec& s) { s.magic = "mapsforge binary OSX"; }, "invalid magic byte"},
        FailureCase{"short_magic", [](MapFileSpec& s) { s.magic = "mapsforge"; }, "invalid magic byte"},
        FailureCase{"header_size_69", [](MapFileSpec& s) { s.remainingHeaderSize = 69; },
                    "invalid remaining header size"},
        FailureCase{"header_size_1000001", [](MapFileSpec& s) { s.remainingHeaderSize = 1000001; },
                    "invalid remaining header size"},
        FailureCase{"header_size_negative", [](MapFileSpec& s) { s.remainingHeaderSize = -100; },
                    "invalid remaining header size"},
        // 70 and 1,000,000 pass the size check; the fields then do not fit.
        FailureCase{"header_size_70", [](MapFileSpec& s) { s.remainingHeaderSize = 70; },
                    "reading header data has failed"},
        FailureCase{"header_size_1000000", [](MapFileSpec& s) { s.remainingHeaderSize = 1000000; },
                    "reading header data has failed"},
        FailureCase{"version_4", [](MapFileSpec& s) { s.fileVersion = 4; }, "unsupported file version"},
        FailureCase{"version_0x100003", [](MapFileSpec& s) { s.fileVersion = 0x100003; }, "unsupported file version"},
        FailureCase{"file_size", [](MapFileSpec& s) { s.fileSize = 12345; }, "invalid file size"},
        FailureCase{"map_date_too_early", [](MapFileSpec& s) { s.mapDate = 1199999999999LL; }, "invalid map date"},
        FailureCase{"map_date_earliest", [](MapFileSpec& s) { s.mapDate = 1200000000000LL; }, ""},
        FailureCase{"tile_size", [](MapFileSpec& s) { s.tilePixelSize = 512; }, "unsupported tile pixel size"},
        FailureCase{"projection", [](MapFileSpec& s) { s.projection = "Mercator2"; }, "unsupported projection"},
        FailureCase{"start_zoom_23", [](MapFileSpec& s) { s.startZoomLevel = 23; }, "invalid map start zoom level"},
        FailureCase{"start_zoom_22", [](MapFileSpec& s) { s.startZoomLevel = 22; }, ""},
        FailureCase{"language_3_bytes", [](MapFileSpec& s) { s.languagePreference = "eng"; },
                    "invalid language preference"},
        FailureCase{"language_empty", [](MapFileSpec& s) { s.languagePreference = ""; },
                    "invalid language preference"},
        FailureCase{"no_sub_files", [](MapFileSpec& s) { s.numberOfSubFilesField = 0; },
                    "invalid number of sub-files"},
        FailureCase{"base_zoom_21", [](MapFileSpec& s) { tinyArea(s); s.subFiles[1].baseZoom = 21; },
                    "invalid base zooom level"},
        FailureCase{"base_zoom_20", [](MapFileSpec& s) { tinyArea(s); s.subFiles[1].baseZoom = 20; }, ""},
        FailureCase{"min_zoom_23", [](MapFileSpec& s) { s.subFiles[2].minZoom = 23; s.subFiles[2].maxZoom = 23; },
                    "invalid minimum zoom level"},
        FailureCase{"max_zoom_23", [](MapFileSpec& s) { s.subFiles[2].maxZoom = 23; }, "invalid maximum zoom level"},
        FailureCase{"zoom_range", [](MapFileSpec& s) { s.subFiles[1].minZoom = 12; s.subFiles[1].maxZoom = 11; },
                    "invalid zoom level range"},
        FailureCase{"start_address_69", [](MapFileSpec& s) { s.subFiles[0].startAddress = 69; },
                    "invalid start address"},
        FailureCase{"start_address_70", [](MapFileSpec& s) { s.subFiles[0].startAddress = 70; }, ""},
        FailureCase{"start_address_file_size", [](MapFileSpec& s) {
                        // The override does not change the file's length.
                        s.subFiles[0].startAddress = static_cast<int64_t>(MapFileWriter::write(s).size());
                    },
                    "invalid start address"},
        FailureCase{"sub_file_size_0", [](MapFileSpec& s) { s.subFiles[2].size = 0; }, "invalid sub-file size"},
        FailureCase{"sub_file_size_negative", [](MapFileSpec& s) { s.subFiles[2].size = -5; },
                    "invalid sub-file size"},
        // A header that declares fewer bytes than its fields need is cut off, never
        // read past.
        FailureCase{"fields_beyond_header", [](MapFileSpec& s) { s.remainingHeaderSize = 100; },
                    "reading header data has failed"},
        FailureCase{"more_sub_files_than_written", [](MapFileSpec& s) { s.numberOfSubFilesField = 200; },
                    "reading header data has failed"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(MapFileHeader, FileShorterThanTheMagicAndSizeFails)
{
    std::vector<uint8_t> bytes = MapFileWriter::write(fullSpec());
    // Cuts of 0, 10 and 23 bytes all end before the magic and the size after it can be read, so
    // the very first read fails.
    for (size_t length : {size_t(0), size_t(10), size_t(23)}) {
        const auto opened = readHeader(std::vector<uint8_t>(bytes.begin(), bytes.begin() + length));
        EXPECT_EQ(opened->result->errorMessage, "reading magic byte has failed") << length;
    }
    // Cut inside the header: the second piece cannot be read in full.
    const auto opened = readHeader(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 60));
    EXPECT_EQ(opened->result->errorMessage, "reading header data has failed");
}

// minimum and maximum are the header's expected zoom range; the indices in servedBy refer to
// subFiles in the order given to the writer.
struct ZoomTableCase {
    std::vector<SubFileSpec> subFiles;
    uint8_t minimum;
    uint8_t maximum;
    // Index of the sub-file serving each zoom level 0..maximum, -1 for none.
    std::vector<int> servedBy;
};

class MapFileHeaderZoomTable : public ::testing::TestWithParam<ZoomTableCase> {};

TEST_P(MapFileHeaderZoomTable, MapsEveryZoomLevelToItsSubFile)
{
    const ZoomTableCase& c = GetParam();
    // The spec's own sub-file is replaced by the case's list, so the zero zoom arguments here do
    // not matter.
    MapFileSpec spec = MapFileSpec::simple(0.1, 0.2, 0.3, 0.4, 0, 0, 0);
    spec.subFiles = c.subFiles;
    const auto opened = readHeader(MapFileWriter::write(spec));
    ASSERT_TRUE(opened->result->isSuccess()) << opened->result->errorMessage;
    const MapFileHeader& header = opened->header;
    EXPECT_EQ(header.zoomLevelMinimum, c.minimum);
    EXPECT_EQ(header.zoomLevelMaximum, c.maximum);
    // The table has one slot per zoom level from 0 through the maximum, so its size is maximum +
    // 1.
    ASSERT_EQ(header.subFileParameters.size(), c.servedBy.size());
    for (size_t zoom = 0; zoom < c.servedBy.size(); ++zoom) {
        const auto& sub = header.subFileParameters[zoom];
        if (c.servedBy[zoom] < 0) {
            EXPECT_EQ(sub, nullptr) << "zoom " << zoom;
        } else {
            ASSERT_NE(sub, nullptr) << "zoom " << zoom;
            const SubFileSpec& expected = c.subFiles[static_cast<size_t>(c.servedBy[zoom])];
            // Base and minimum zoom together identify which spec entry the slot points to.
            EXPECT_EQ(sub->baseZoomLevel, expected.baseZoom) << "zoom " << zoom;
            EXPECT_EQ(sub->zoomLevelMin, expected.minZoom) << "zoom " << zoom;
        }
    }
}

// Expands (value, count) runs into a flat list: {{0, 2}, {-1, 1}} gives {0, 0, -1}.
std::vector<int> served(std::initializer_list<std::pair<int, int>> runs)
{
    std::vector<int> result;
    for (const auto& run : runs) {
        result.insert(result.end(), static_cast<size_t>(run.second), run.first);
    }
    return result;
}

// In the first case zooms 5–7 are claimed by both sub-files and go to the later one, giving 5
// slots to sub-file 0 and 17 to sub-file 1. The third case lists the finer sub-file first: zooms
// 0–3 are empty, 4–7 come from entry 1, 8–11 are empty and 12–21 come from entry 0. Its minimum of
// 4 comes from the second entry, so list order does not decide the range.
INSTANTIATE_TEST_SUITE_P(
    All, MapFileHeaderZoomTable,
    ::testing::Values(
        // Overlapping ranges: the later sub-file wins.
        ZoomTableCase{{subFile(5, 0, 7), subFile(12, 5, 21)}, 0, 21, served({{0, 5}, {1, 17}})},
        // A gap between the ranges stays empty.
        ZoomTableCase{{subFile(3, 0, 5), subFile(12, 10, 14)}, 0, 14, served({{0, 6}, {-1, 4}, {1, 5}})},
        ZoomTableCase{{subFile(14, 12, 21), subFile(5, 4, 7)}, 4, 21, served({{-1, 4}, {1, 4}, {-1, 4}, {0, 10}})}));

TEST(MapFileHeader, SubFileGeometryAndDebugIndexStart)
{
    // The same map is written with and without the debug flag; among the sub-file fields checked,
    // only the index start should move.
    for (const bool debug : {false, true}) {
        MapFileSpec spec = MapFileSpec::simple(47.040182, 8.4375, 47.989922, 9.84375, 10, 0, 17);
        spec.debugFile = debug;
        TesselinTest::MapFileLayout layout;
        // layout records where the writer actually placed each sub-file, which gives the addresses
        // to compare against.
        const auto opened = readHeader(MapFileWriter::write(spec, &layout));
        ASSERT_TRUE(opened->result->isSuccess());
        // The table is indexed by zoom level, and zoom 10 is served by the map's only sub-file.
        const auto& sub = *opened->header.subFileParameters[10];
        EXPECT_EQ(sub.startAddress, layout.subFiles[0].startAddress);
        EXPECT_EQ(sub.indexStartAddress, sub.startAddress + (debug ? 16 : 0));
        EXPECT_EQ(sub.subFileSize, layout.subFiles[0].size);
        // The zoom-8 tile (134, 89) seen at zoom 10; its top edge rounded up to whole
        // microdegrees reaches into the row above.
        EXPECT_EQ(sub.boundaryTileLeft, 536);
        EXPECT_EQ(sub.boundaryTileRight, 540);
        EXPECT_EQ(sub.boundaryTileTop, 355);
        EXPECT_EQ(sub.boundaryTileBottom, 360);
        // Block counts follow from the inclusive tile bounds: 540 − 536 + 1 = 5 columns, 360 − 355
        // + 1 = 6 rows, and 5 × 6 = 30 blocks.
        EXPECT_EQ(sub.blocksWidth, 5);
        EXPECT_EQ(sub.blocksHeight, 6);
        EXPECT_EQ(sub.numberOfBlocks, 30);
        // The index spans 150 bytes for 30 blocks, which is 5 bytes per entry, starting after the
        // 16 debug bytes when they are present.
        EXPECT_EQ(sub.indexEndAddress, sub.indexStartAddress + 150);
        EXPECT_EQ(opened->header.getMapFileInfo()->debugFile, debug);
    }
}

TEST(SubFileParameter, HashFoldsAddressAndSize)
{
    MapReader::SubFileParameterBuilder builder;
    builder.boundingBox = std::make_shared<MapCore::BoundingBox>(0.1, 0.2, 0.3, 0.4);
    builder.startAddress = (int64_t(1) << 32) + 3; // folds to 2
    builder.subFileSize = 100;
    builder.baseZoomLevel = 14;
    const auto sub = builder.build();
    // 208537 is 7 × 31³, so the expected value equals ((7·31 + folded address)·31 + size)·31 +
    // base zoom. The address folds to 2 because its high word 1 and low word 3 combine by XOR.
    EXPECT_EQ(sub->hashCodeValue, 208537 + 961 * 2 + 31 * 100 + 14);
}

} // namespace
