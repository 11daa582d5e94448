#pragma once

#include "app/LocationQueryItem.h"

#include <memory>
#include <vector>

namespace MapAddons {

// Reads the JSON replies of the place-search service ("/search" and "/reverse" with
// "format=json") into places.
class LocationQueryProcessor {
public:
    LocationQueryProcessor() = default;

    // The reply is read up to its first NUL byte. Both append the places found to items
    // and return false only when the text is no JSON (nested too deeply counts as
    // such). Replies of another shape than the service's give no place rather than an
    // invented one.
    static bool parseNominatimSearchQueryJSON(const char* reply,
                                              std::vector<std::shared_ptr<LocationQueryItem>>& items);
    static bool parseNominatimReverseJSON(const char* reply, std::vector<std::shared_ptr<LocationQueryItem>>& items);

    // How deep arrays and objects may nest in a reply; the service's own replies stay
    // far below it, and deeper text is refused before it can exhaust the stack.
    static constexpr int MAX_NESTING_DEPTH = 64;
};

} // namespace MapAddons
