/*
 * Reads a map file's header field by field into a MapFileInfoBuilder, then builds from the
 * sub-file table a lookup from each zoom level to the sub-file that serves it. readHeader fixes
 * the order: the magic byte and remaining header, then the fixed fields, the optional fields, the
 * tag tables and finally the sub-files, stopping at the first failure. The file info, optional
 * fields, per-zoom table and overall zoom range are kept only when every step succeeds; otherwise
 * they stay empty or zero.
 */
#include "mapreader/MapFileHeader.h"

#include "mapreader/MapFileInfo.h"
#include "mapreader/MapFileInfoBuilder.h"
#include "mapreader/OptionalFields.h"
#include "mapreader/ReadBuffer.h"
#include "mapreader/RequiredFields.h"
#include "mapreader/SubFileParameter.h"
#include "mapreader/SubFileParameterBuilder.h"

namespace MapReader {

namespace {

// Wraps a message in a failed open result, for checks the required-field helpers do not make.
std::shared_ptr<FileOpenResult> failure(const char* message)
{
    return std::make_shared<FileOpenResult>(message);
}

} // namespace

std::shared_ptr<FileOpenResult> MapFileHeader::readHeader(ReadBuffer& buffer, int64_t fileSize)
{
    // Clears what an earlier read left, so a header that fails anywhere below keeps nothing from a
    // previous file.
    mapFileInfo.reset();
    optionalFields.reset();
    subFileParameters.clear();
    zoomLevelMaximum = 0;
    zoomLevelMinimum = 0;

    std::shared_ptr<FileOpenResult> result = RequiredFields::readMagicByte(buffer);
    if (!result->isSuccess()) {
        return result;
    }
    result = RequiredFields::readRemainingHeader(buffer);
    if (!result->isSuccess()) {
        return result;
    }

    MapFileInfoBuilder builder;
    // The steps after the remaining header size, in file order.
    result = RequiredFields::readFileVersion(buffer, builder);
    if (result->isSuccess()) {
        result = RequiredFields::readFileSize(buffer, fileSize, builder);
    }
    if (result->isSuccess()) {
        result = RequiredFields::readMapDate(buffer, builder);
    }
    if (result->isSuccess()) {
        result = RequiredFields::readBoundingBox(buffer, builder);
    }
    if (result->isSuccess()) {
        result = RequiredFields::readTilePixelSize(buffer, builder);
    }
    if (result->isSuccess()) {
        result = RequiredFields::readProjectionName(buffer, builder);
    }
    if (result->isSuccess()) {
        result = OptionalFields::readOptionalFields(buffer, builder);
    }
    if (result->isSuccess()) {
        result = RequiredFields::readPoiTags(buffer, builder);
    }
    if (result->isSuccess()) {
        result = RequiredFields::readWayTags(buffer, builder);
    }
    if (result->isSuccess()) {
        result = readSubFileParameters(buffer, fileSize, builder);
    }
    // Sub-files read before the failing one may already have widened the zoom range, so the range
    // is reset along with the table.
    if (!result->isSuccess()) {
        subFileParameters.clear();
        zoomLevelMaximum = 0;
        zoomLevelMinimum = 0;
        return result;
    }
    // Only a read in which every step succeeded publishes the file info and optional fields.
    mapFileInfo = builder.build();
    optionalFields = builder.optionalFields;
    return FileOpenResult::SUCCESS;
}

std::shared_ptr<FileOpenResult> MapFileHeader::readSubFileParameters(ReadBuffer& buffer, int64_t fileSize,
                                                                     MapFileInfoBuilder& builder)
{
    const uint8_t numberOfSubFiles = buffer.readByte();
    if (buffer.hasError()) {
        return RequiredFields::headerDataFailure();
    }
    // A count of 0 fails here: a file needs at least one sub-file.
    if (numberOfSubFiles < 1) {
        return failure("invalid number of sub-files");
    }
    builder.numberOfSubFiles = numberOfSubFiles;

    // The optional fields are read before this step, so the debug flag is known here; a builder
    // without them counts as a non-debug file.
    const bool debugFile = builder.optionalFields && builder.optionalFields->isDebugFile;
    std::vector<std::shared_ptr<SubFileParameter>> subFiles;
    subFiles.reserve(numberOfSubFiles);
    // Starting the minimum at 255 and the maximum at 0 lets the first sub-file set both; for
    // example, sub-files 0–7 and 8–14 end with 0 and 14.
    zoomLevelMinimum = 255;
    zoomLevelMaximum = 0;

    for (int i = 0; i < numberOfSubFiles; ++i) {
        SubFileParameterBuilder subFileBuilder;

        const uint8_t baseZoomLevel = buffer.readByte();
        if (buffer.hasError()) {
            return RequiredFields::headerDataFailure();
        }
        if (baseZoomLevel > BASE_ZOOM_LEVEL_MAX) {
            return failure("invalid base zooom level");
        }
        subFileBuilder.baseZoomLevel = baseZoomLevel;

        const uint8_t zoomLevelMin = buffer.readByte();
        if (buffer.hasError()) {
            return RequiredFields::headerDataFailure();
        }
        if (zoomLevelMin > ZOOM_LEVEL_MAX) {
            return failure("invalid minimum zoom level");
        }
        subFileBuilder.zoomLevelMin = zoomLevelMin;

        const uint8_t zoomLevelMax = buffer.readByte();
        if (buffer.hasError()) {
            return RequiredFields::headerDataFailure();
        }
        if (zoomLevelMax > ZOOM_LEVEL_MAX) {
            return failure("invalid maximum zoom level");
        }
        if (zoomLevelMax < zoomLevelMin) {
            return failure("invalid zoom level range");
        }
        subFileBuilder.zoomLevelMax = zoomLevelMax;

        const int64_t startAddress = buffer.readLong();
        if (buffer.hasError()) {
            return RequiredFields::headerDataFailure();
        }
        // The sub-file must start at or after the header's minimum offset and inside the file;
        // with a file size of 1000, a start of 999 passes and 1000 fails.
        if (startAddress < SUB_FILE_START_ADDRESS_MIN || startAddress >= fileSize) {
            return failure("invalid start address");
        }
        subFileBuilder.startAddress = startAddress;
        // The index of a debug file begins with a signature.
        subFileBuilder.indexStartAddress = debugFile ? startAddress + SIGNATURE_LENGTH_INDEX : startAddress;

        const int64_t subFileSize = buffer.readLong();
        if (buffer.hasError()) {
            return RequiredFields::headerDataFailure();
        }
        if (subFileSize < 1) {
            return failure("invalid sub-file size");
        }
        subFileBuilder.subFileSize = subFileSize;
        subFileBuilder.boundingBox = builder.boundingBox;

        subFiles.push_back(subFileBuilder.build());
        updateZoomLevelInformation(*subFiles.back());
    }

    // There is one slot per zoom level from 0 to the maximum. Levels that no sub-file covers stay
    // null, and where ranges overlap, the later sub-file wins; for example, 0–7 and 5–14 give 15
    // slots, with 5–7 going to the second.
    subFileParameters.assign(static_cast<size_t>(zoomLevelMaximum) + 1, nullptr);
    for (const auto& subFile : subFiles) {
        for (int zoom = subFile->zoomLevelMin; zoom <= subFile->zoomLevelMax; ++zoom) {
            subFileParameters[static_cast<size_t>(zoom)] = subFile;
        }
    }
    return FileOpenResult::SUCCESS;
}

void MapFileHeader::updateZoomLevelInformation(const SubFileParameter& subFileParameter)
{
    if (zoomLevelMinimum > subFileParameter.zoomLevelMin) {
        zoomLevelMinimum = subFileParameter.zoomLevelMin;
    }
    if (zoomLevelMaximum < subFileParameter.zoomLevelMax) {
        zoomLevelMaximum = subFileParameter.zoomLevelMax;
    }
}

std::shared_ptr<SubFileParameter> MapFileHeader::getSubFileParameter(int zoomLevel) const
{
    // Levels below 0, or above the highest level served, have no sub-file.
    if (zoomLevel < 0 || static_cast<size_t>(zoomLevel) >= subFileParameters.size()) {
        return nullptr;
    }
    return subFileParameters[static_cast<size_t>(zoomLevel)];
}

uint8_t MapFileHeader::getQueryZoomLevel(uint8_t zoomLevel) const
{
    // Clamps into the overall range: with a range of 3–14, zoom 1 gives 3 and zoom 17 gives 14. A
    // zoom in a gap between sub-files is returned unchanged, and getSubFileParameter gives null
    // for it.
    if (zoomLevel < zoomLevelMinimum) {
        return zoomLevelMinimum;
    }
    if (zoomLevel > zoomLevelMaximum) {
        return zoomLevelMaximum;
    }
    return zoomLevel;
}

} // namespace MapReader
