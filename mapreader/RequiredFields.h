/*
 * Declares the header reading steps of RequiredFields, with the limits they check, as static
 * members with no instance state.
 */
#pragma once

#include "mapreader/FileOpenResult.h"

#include <cstdint>
#include <memory>
#include <string>

namespace MapReader {

class MapFileInfoBuilder;
class ReadBuffer;

// Reads and checks the mandatory fields of the map file header, one step each.
class RequiredFields {
public:
    // Its length fixes how many bytes readMagicByte fetches, and the file must start with exactly
    // these bytes.
    static const std::string BINARY_OSM_MAGIC_BYTE;
    static const std::string MERCATOR;

    // Inclusive bounds on the remaining header size; readRemainingHeader refuses a size outside
    // them before reading that many bytes.
    static constexpr int32_t HEADER_SIZE_MIN = 70;
    static constexpr int32_t HEADER_SIZE_MAX = 1000000;
    // readFileVersion accepts only this exact version.
    static constexpr int32_t SUPPORTED_FILE_VERSION = 3;
    // readMapDate refuses any smaller value; larger values are not limited.
    static constexpr int64_t FILE_DATE_MIN = 1200000000000LL;

    static std::shared_ptr<FileOpenResult> readMagicByte(ReadBuffer& buffer);
    static std::shared_ptr<FileOpenResult> readRemainingHeader(ReadBuffer& buffer);
    static std::shared_ptr<FileOpenResult> readFileVersion(ReadBuffer& buffer, MapFileInfoBuilder& builder);
    static std::shared_ptr<FileOpenResult> readFileSize(ReadBuffer& buffer, int64_t fileSize, MapFileInfoBuilder& builder);
    static std::shared_ptr<FileOpenResult> readMapDate(ReadBuffer& buffer, MapFileInfoBuilder& builder);
    static std::shared_ptr<FileOpenResult> readBoundingBox(ReadBuffer& buffer, MapFileInfoBuilder& builder);
    static std::shared_ptr<FileOpenResult> readTilePixelSize(ReadBuffer& buffer, MapFileInfoBuilder& builder);
    static std::shared_ptr<FileOpenResult> readProjectionName(ReadBuffer& buffer, MapFileInfoBuilder& builder);
    static std::shared_ptr<FileOpenResult> readPoiTags(ReadBuffer& buffer, MapFileInfoBuilder& builder);
    static std::shared_ptr<FileOpenResult> readWayTags(ReadBuffer& buffer, MapFileInfoBuilder& builder);

    // The result of a header whose fields need more bytes than it has.
    static std::shared_ptr<FileOpenResult> headerDataFailure();
};

} // namespace MapReader
