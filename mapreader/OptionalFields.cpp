/*
 * Reads the optional part of the map file header. A flag byte says which fields follow; the static
 * readOptionalFields builds an OptionalFields from it, stores it in the builder and then reads the
 * announced fields in file order. Each step returns a shared FileOpenResult and stops at the first
 * failure, leaving the fields it did not reach at their defaults. Short data is caught through the
 * buffer's error flag, which stays set until the next fill.
 */
#include "mapreader/OptionalFields.h"

#include "core/CoordinatesUtil.h"
#include "mapreader/MapFileInfoBuilder.h"
#include "mapreader/ReadBuffer.h"
#include "mapreader/RequiredFields.h"

namespace MapReader {

// Each flag is one bit of the byte, so any combination may be set; a byte of 0 announces no
// optional field.
OptionalFields::OptionalFields(uint8_t flags)
    : hasComment((flags & HEADER_BITMASK_COMMENT) != 0),
      hasCreatedBy((flags & HEADER_BITMASK_CREATED_BY) != 0),
      hasLanguagePreference((flags & HEADER_BITMASK_LANGUAGE_PREFERENCE) != 0),
      hasStartPosition((flags & HEADER_BITMASK_START_POSITION) != 0),
      hasStartZoomLevel((flags & HEADER_BITMASK_START_ZOOM_LEVEL) != 0),
      isDebugFile((flags & HEADER_BITMASK_DEBUG) != 0)
{
}

std::shared_ptr<FileOpenResult> OptionalFields::readOptionalFields(ReadBuffer& buffer, MapFileInfoBuilder& builder)
{
    const uint8_t flags = buffer.readByte();
    if (buffer.hasError()) {
        return RequiredFields::headerDataFailure();
    }
    auto fields = std::make_shared<OptionalFields>(flags);
    // The builder receives the object before its fields are read, so it keeps it even when a later
    // read fails.
    builder.optionalFields = fields;
    return fields->readOptionalFields(buffer);
}

std::shared_ptr<FileOpenResult> OptionalFields::readOptionalFields(ReadBuffer& buffer)
{
    // The steps run in the order the fields are laid out: start position, start zoom level,
    // language, comment, creator. Reordering them would read one field's bytes as another's.
    std::shared_ptr<FileOpenResult> result = readMapStartPosition(buffer);
    if (!result->isSuccess()) {
        return result;
    }
    result = readMapStartZoomLevel(buffer);
    if (!result->isSuccess()) {
        return result;
    }
    result = readLanguagePreference(buffer);
    if (!result->isSuccess()) {
        return result;
    }
    if (hasComment) {
        comment = buffer.readUTF8EncodedString();
    }
    if (hasCreatedBy) {
        createdBy = buffer.readUTF8EncodedString();
    }
    // One check covers both texts, since a failed read leaves the error set until the next fill.
    if (buffer.hasError()) {
        return RequiredFields::headerDataFailure();
    }
    return FileOpenResult::SUCCESS;
}

std::shared_ptr<FileOpenResult> OptionalFields::readMapStartPosition(ReadBuffer& buffer)
{
    if (hasStartPosition) {
        const double latitude = buffer.readInt() / MapCore::CoordinatesUtil::CONVERSION_FACTOR;
        const double longitude = buffer.readInt() / MapCore::CoordinatesUtil::CONVERSION_FACTOR;
        if (buffer.hasError()) {
            return RequiredFields::headerDataFailure();
        }
        // Assigned only after both numbers were read, so a short header leaves the default
        // position.
        startPosition = MapCore::GeoPoint(latitude, longitude);
    }
    return FileOpenResult::SUCCESS;
}

std::shared_ptr<FileOpenResult> OptionalFields::readMapStartZoomLevel(ReadBuffer& buffer)
{
    if (hasStartZoomLevel) {
        const uint8_t zoomLevel = buffer.readByte();
        if (buffer.hasError()) {
            return RequiredFields::headerDataFailure();
        }
        // A byte above START_ZOOM_LEVEL_MAX, such as 23, gets its own message rather than the
        // generic header failure.
        if (zoomLevel > START_ZOOM_LEVEL_MAX) {
            return std::make_shared<FileOpenResult>("invalid map start zoom level");
        }
        startZoomLevel = zoomLevel;
    }
    return FileOpenResult::SUCCESS;
}

std::shared_ptr<FileOpenResult> OptionalFields::readLanguagePreference(ReadBuffer& buffer)
{
    if (hasLanguagePreference) {
        const std::string language = buffer.readUTF8EncodedString();
        if (buffer.hasError()) {
            return RequiredFields::headerDataFailure();
        }
        // The size is counted in bytes, not characters: "en" passes, while "eng" or an empty text
        // fails.
        if (language.size() != 2) {
            return std::make_shared<FileOpenResult>("invalid language preference");
        }
        languagePreference = language;
    }
    return FileOpenResult::SUCCESS;
}

} // namespace MapReader
