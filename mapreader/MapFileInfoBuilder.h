/*
 * Gathers header fields one by one as they are read, each starting zero or empty, then yields an
 * immutable MapFileInfo.
 */
#pragma once

#include "core/BoundingBox.h"
#include "core/Tag.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace MapReader {

class MapFileInfo;
class OptionalFields;

// Collects the header fields while they are read.
class MapFileInfoBuilder {
public:
    std::shared_ptr<MapFileInfo> build() const;

    std::shared_ptr<MapCore::BoundingBox> boundingBox;
    int64_t fileSize = 0;
    int32_t fileVersion = 0;
    int64_t mapDate = 0;
    uint8_t numberOfSubFiles = 0;
    // Null stands for a header without optional fields; MapFileInfo then uses the fields of a flag
    // byte of 0.
    std::shared_ptr<OptionalFields> optionalFields;
    std::vector<MapCore::Tag> poiTags;
    std::string projectionName;
    int32_t tilePixelSize = 0;
    std::vector<MapCore::Tag> wayTags;
};

} // namespace MapReader
