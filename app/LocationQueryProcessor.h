#pragma once

#include "app/LocationQueryItem.h"

#include <cstddef>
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
    // Places taken from a search reply, the first ones. The search asks for 20 and the
    // service gives at most 40; each place is a row of the result list, and a reply of
    // 2 MiB can list 700,000 empty ones.
    static constexpr size_t MAX_PLACES = 50;
    // Characters of a place's name kept; a longer one is cut and ends in "…". Real names
    // stay under 300, and the name is shown whole in a list row or a box, which lays out
    // a name of megabytes for seconds.
    static constexpr size_t MAX_NAME_CHARACTERS = 1000;
};

} // namespace MapAddons
