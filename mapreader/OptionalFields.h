/*
 * Declares the optional header fields. Each has-flag is fixed by the flag byte at construction,
 * and the text, position and zoom members are filled by the read methods only when their flag is
 * set.
 */
#pragma once

#include "core/GeoPoint.h"
#include "mapreader/FileOpenResult.h"

#include <cstdint>
#include <memory>
#include <string>

namespace MapReader {

class MapFileInfoBuilder;
class ReadBuffer;

// The header fields announced by the flag byte.
class OptionalFields {
public:
    // Each mask is a distinct single bit of the flag byte; the two lowest bits have no mask here.
    static constexpr uint8_t HEADER_BITMASK_COMMENT = 0x08;
    static constexpr uint8_t HEADER_BITMASK_CREATED_BY = 0x04;
    static constexpr uint8_t HEADER_BITMASK_DEBUG = 0x80;
    static constexpr uint8_t HEADER_BITMASK_LANGUAGE_PREFERENCE = 0x10;
    static constexpr uint8_t HEADER_BITMASK_START_POSITION = 0x40;
    static constexpr uint8_t HEADER_BITMASK_START_ZOOM_LEVEL = 0x20;
    // The largest start zoom level readMapStartZoomLevel accepts; DEFAULT_START_ZOOM_LEVEL stays
    // when the file announces none.
    static constexpr uint8_t START_ZOOM_LEVEL_MAX = 22;
    static constexpr uint8_t DEFAULT_START_ZOOM_LEVEL = 8;

    explicit OptionalFields(uint8_t flags);

    // Reads the flag byte, hands the fields to the builder and reads what it announces.
    static std::shared_ptr<FileOpenResult> readOptionalFields(ReadBuffer& buffer, MapFileInfoBuilder& builder);

    std::shared_ptr<FileOpenResult> readOptionalFields(ReadBuffer& buffer);
    std::shared_ptr<FileOpenResult> readMapStartPosition(ReadBuffer& buffer);
    std::shared_ptr<FileOpenResult> readMapStartZoomLevel(ReadBuffer& buffer);
    std::shared_ptr<FileOpenResult> readLanguagePreference(ReadBuffer& buffer);

    std::string comment;
    std::string createdBy;
    const bool hasComment;
    const bool hasCreatedBy;
    const bool hasLanguagePreference;
    const bool hasStartPosition;
    const bool hasStartZoomLevel;
    // Only recorded from its bit; no read method here depends on it.
    const bool isDebugFile;
    std::string languagePreference;
    MapCore::GeoPoint startPosition;
    uint8_t startZoomLevel = DEFAULT_START_ZOOM_LEVEL;
};

} // namespace MapReader
