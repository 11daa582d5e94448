/*
 * Builds the immutable file description from the builder, filling in defaults for what the header
 * did not provide.
 */
#include "mapreader/MapFileInfo.h"

#include "mapreader/MapFileInfoBuilder.h"
#include "mapreader/OptionalFields.h"

namespace MapReader {

namespace {
// A builder without optional fields stands for a header whose flag byte is 0.
const OptionalFields& optionalsOf(const MapFileInfoBuilder& builder)
{
    // One instance with flag byte 0 serves every builder that has no optional fields, so each
    // optional member falls back to what that instance holds.
    static const OptionalFields none(0);
    return builder.optionalFields ? *builder.optionalFields : none;
}
} // namespace

// A builder without a bounding box yields a default-constructed box, so boundingBox is never null.
MapFileInfo::MapFileInfo(const MapFileInfoBuilder& builder)
    : boundingBox(builder.boundingBox ? builder.boundingBox : std::make_shared<MapCore::BoundingBox>()),
      comment(optionalsOf(builder).comment),
      createdBy(optionalsOf(builder).createdBy),
      debugFile(optionalsOf(builder).isDebugFile),
      fileSize(builder.fileSize),
      fileVersion(builder.fileVersion),
      languagePreference(optionalsOf(builder).languagePreference),
      mapDate(builder.mapDate),
      numberOfSubFiles(builder.numberOfSubFiles),
      poiTags(builder.poiTags),
      projectionName(builder.projectionName),
      startPosition(optionalsOf(builder).startPosition),
      startZoomLevel(optionalsOf(builder).startZoomLevel),
      tilePixelSize(builder.tilePixelSize),
      wayTags(builder.wayTags)
{
}

} // namespace MapReader
