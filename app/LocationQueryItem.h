#pragma once

#include <memory>
#include <string>

namespace MapCore {
class BoundingBox;
}

namespace MapAddons {

// One place found by the place-search service. Copyable: it travels by value in
// signals.
class LocationQueryItem {
public:
    explicit LocationQueryItem(const std::string& displayName);

    std::string displayName; // UTF-8, as the service writes it
    std::shared_ptr<MapCore::BoundingBox> boundingBox; // empty when the reply gave none
    double latitude = 0.0;
    double longitude = 0.0;
    // False when the service gave no usable position for the place (a coordinate
    // missing, no number or out of range): there is nowhere to go to, and the
    // coordinates above are only the 0 that stands in for what was unusable.
    bool hasPosition = true;
};

} // namespace MapAddons
