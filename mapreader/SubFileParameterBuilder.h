/*
 * Plain public fields that start at zero or null and are filled one by one; build then passes the
 * whole set to the sub-file parameter constructor.
 */
#pragma once

#include "core/BoundingBox.h"

#include <cstdint>
#include <memory>

namespace MapReader {

class SubFileParameter;

// Collects one sub-file entry of the header.
class SubFileParameterBuilder {
public:
    std::shared_ptr<SubFileParameter> build() const;

    uint8_t baseZoomLevel = 0;
    std::shared_ptr<MapCore::BoundingBox> boundingBox;
    int64_t indexStartAddress = 0;
    int64_t startAddress = 0;
    int64_t subFileSize = 0;
    uint8_t zoomLevelMax = 0;
    uint8_t zoomLevelMin = 0;
};

} // namespace MapReader
