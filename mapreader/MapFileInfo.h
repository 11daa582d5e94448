/*
 * Holds the header's description of one map file as const members, set once from a
 * MapFileInfoBuilder and never changed afterwards, so holders of a shared pointer to it all see
 * the same values.
 */
#pragma once

#include "core/BoundingBox.h"
#include "core/GeoPoint.h"
#include "core/Tag.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace MapReader {

class MapFileInfoBuilder;

// What the header of an opened map file says about the whole file. Immutable.
class MapFileInfo {
public:
    // Takes every field from the builder by value, while the bounding box pointer is shared, so
    // the builder may be dropped afterwards.
    explicit MapFileInfo(const MapFileInfoBuilder& builder);

    const std::shared_ptr<MapCore::BoundingBox> boundingBox;
    const std::string comment;
    const std::string createdBy;
    const bool debugFile;
    const int64_t fileSize;
    const int32_t fileVersion;
    const std::string languagePreference;
    const int64_t mapDate;
    const uint8_t numberOfSubFiles;
    const std::vector<MapCore::Tag> poiTags;
    const std::string projectionName;
    const MapCore::GeoPoint startPosition;
    const uint8_t startZoomLevel;
    const int32_t tilePixelSize;
    const std::vector<MapCore::Tag> wayTags;
};

} // namespace MapReader
