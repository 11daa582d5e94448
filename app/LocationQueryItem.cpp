/*
 * Only the name is set; position, box and flag keep their defaults.
 */
#include "app/LocationQueryItem.h"

#include "core/BoundingBox.h"

namespace MapAddons {

LocationQueryItem::LocationQueryItem(const std::string& name) : displayName(name) {}

} // namespace MapAddons
