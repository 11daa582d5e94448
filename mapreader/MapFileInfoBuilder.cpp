/*
 * Turns the collected header fields into a shared MapFileInfo.
 */
#include "mapreader/MapFileInfoBuilder.h"

#include "mapreader/MapFileInfo.h"

namespace MapReader {

std::shared_ptr<MapFileInfo> MapFileInfoBuilder::build() const
{
    return std::make_shared<MapFileInfo>(*this);
}

} // namespace MapReader
