/*
 * Reads and checks the fixed part of the map file header, one field per static method. Each method
 * takes the next bytes from the shared ReadBuffer and stores the accepted value in the
 * MapFileInfoBuilder. readMagicByte fills the buffer with the magic text and the header size;
 * readRemainingHeader consumes that size and refills the buffer with the rest of the header. The
 * other readers must then be called in the order their fields appear. Each returns the shared
 * SUCCESS or a new failure with a message; on failure the builder's field stays unset, except that
 * readTags empties the tag list.
 */
#include "mapreader/RequiredFields.h"

#include "core/BoundingBox.h"
#include "core/CoordinatesUtil.h"
#include "core/Tile.h"
#include "mapreader/MapFileInfoBuilder.h"
#include "mapreader/ReadBuffer.h"

#include <vector>

namespace MapReader {

const std::string RequiredFields::BINARY_OSM_MAGIC_BYTE = "mapsforge binary OSM";
const std::string RequiredFields::MERCATOR = "Mercator";

namespace {

// Each call makes a new result object carrying the message.
std::shared_ptr<FileOpenResult> failure(const char* message)
{
    return std::make_shared<FileOpenResult>(message);
}

std::shared_ptr<FileOpenResult> readTags(ReadBuffer& buffer, std::vector<MapCore::Tag>& tags)
{
    // The count is an unsigned 16-bit value, so at most 65535 tags. The loop stops at the first
    // read that runs past the data.
    const int32_t count = buffer.readShort();
    tags.clear();
    for (int32_t i = 0; i < count && !buffer.hasError(); ++i) {
        tags.emplace_back(buffer.readUTF8EncodedString());
    }
    if (buffer.hasError()) {
        // Emptied on failure so the builder never keeps part of a tag list.
        tags.clear();
        return RequiredFields::headerDataFailure();
    }
    return FileOpenResult::SUCCESS;
}

} // namespace

std::shared_ptr<FileOpenResult> RequiredFields::headerDataFailure()
{
    return failure("reading header data has failed");
}

std::shared_ptr<FileOpenResult> RequiredFields::readMagicByte(ReadBuffer& buffer)
{
    // The magic text's own length decides how many bytes are fetched. readRemainingHeader must
    // follow directly, since the next fill discards these bytes.
    const int32_t magicLength = static_cast<int32_t>(BINARY_OSM_MAGIC_BYTE.size());
    // The magic text and the remaining header size come in one piece.
    if (!buffer.readFromFile(magicLength + 4)) {
        return failure("reading magic byte has failed");
    }
    // A short fill was already refused above, so a mismatch here means different bytes, compared
    // exactly.
    if (buffer.readUTF8EncodedString(magicLength) != BINARY_OSM_MAGIC_BYTE) {
        return failure("invalid magic byte");
    }
    return FileOpenResult::SUCCESS;
}

std::shared_ptr<FileOpenResult> RequiredFields::readRemainingHeader(ReadBuffer& buffer)
{
    const int32_t remainingHeaderSize = buffer.readInt();
    // The error check catches fewer than four bytes left; the range check bounds the next fill to
    // HEADER_SIZE_MIN..HEADER_SIZE_MAX bytes.
    if (buffer.hasError() || remainingHeaderSize < HEADER_SIZE_MIN || remainingHeaderSize > HEADER_SIZE_MAX) {
        return failure("invalid remaining header size");
    }
    // This fill replaces the magic bytes, so every later reader sees only the rest of the header,
    // starting at position 0.
    if (!buffer.readFromFile(remainingHeaderSize)) {
        return failure("reading header data has failed");
    }
    return FileOpenResult::SUCCESS;
}

std::shared_ptr<FileOpenResult> RequiredFields::readFileVersion(ReadBuffer& buffer, MapFileInfoBuilder& builder)
{
    const int32_t fileVersion = buffer.readInt();
    if (buffer.hasError()) {
        return headerDataFailure();
    }
    if (fileVersion != SUPPORTED_FILE_VERSION) {
        return failure("unsupported file version");
    }
    builder.fileVersion = fileVersion;
    return FileOpenResult::SUCCESS;
}

std::shared_ptr<FileOpenResult> RequiredFields::readFileSize(ReadBuffer& buffer, int64_t fileSize,
                                                             MapFileInfoBuilder& builder)
{
    const int64_t headerFileSize = buffer.readLong();
    if (buffer.hasError()) {
        return headerDataFailure();
    }
    // Compares the header's claim with the size the caller measured; any difference, larger or
    // smaller, is refused.
    if (headerFileSize != fileSize) {
        return failure("invalid file size");
    }
    builder.fileSize = fileSize;
    return FileOpenResult::SUCCESS;
}

std::shared_ptr<FileOpenResult> RequiredFields::readMapDate(ReadBuffer& buffer, MapFileInfoBuilder& builder)
{
    const int64_t mapDate = buffer.readLong();
    if (buffer.hasError()) {
        return headerDataFailure();
    }
    // Only a lower bound; no upper limit is checked.
    if (mapDate < FILE_DATE_MIN) {
        return failure("invalid map date");
    }
    builder.mapDate = mapDate;
    return FileOpenResult::SUCCESS;
}

std::shared_ptr<FileOpenResult> RequiredFields::readBoundingBox(ReadBuffer& buffer, MapFileInfoBuilder& builder)
{
    const double factor = MapCore::CoordinatesUtil::CONVERSION_FACTOR;
    const double minLatitude = buffer.readInt() / factor;
    const double minLongitude = buffer.readInt() / factor;
    const double maxLatitude = buffer.readInt() / factor;
    const double maxLongitude = buffer.readInt() / factor;
    // One check after all four reads. A failed read returns 0, which is never stored because the
    // method returns first.
    if (buffer.hasError()) {
        return headerDataFailure();
    }
    auto box = std::make_shared<MapCore::BoundingBox>();
    box->init(minLatitude, minLongitude, maxLatitude, maxLongitude);
    builder.boundingBox = box;
    return FileOpenResult::SUCCESS;
}

std::shared_ptr<FileOpenResult> RequiredFields::readTilePixelSize(ReadBuffer& buffer, MapFileInfoBuilder& builder)
{
    const int32_t tilePixelSize = buffer.readShort();
    if (buffer.hasError()) {
        return headerDataFailure();
    }
    // Any other size is refused rather than scaled.
    if (tilePixelSize != MapCore::Tile::TILE_SIZE) {
        return failure("unsupported tile pixel size");
    }
    builder.tilePixelSize = tilePixelSize;
    return FileOpenResult::SUCCESS;
}

std::shared_ptr<FileOpenResult> RequiredFields::readProjectionName(ReadBuffer& buffer, MapFileInfoBuilder& builder)
{
    const std::string projectionName = buffer.readUTF8EncodedString();
    if (buffer.hasError()) {
        return headerDataFailure();
    }
    // An exact, case-sensitive comparison.
    if (projectionName != MERCATOR) {
        return failure("unsupported projection");
    }
    builder.projectionName = projectionName;
    return FileOpenResult::SUCCESS;
}

std::shared_ptr<FileOpenResult> RequiredFields::readPoiTags(ReadBuffer& buffer, MapFileInfoBuilder& builder)
{
    return readTags(buffer, builder.poiTags);
}

std::shared_ptr<FileOpenResult> RequiredFields::readWayTags(ReadBuffer& buffer, MapFileInfoBuilder& builder)
{
    return readTags(buffer, builder.wayTags);
}

} // namespace MapReader
