#pragma once

#include "rendertheme/Paint.h"

#include <cstddef>
#include <string>
#include <unordered_map>

namespace MapGenerator {

// Widths and heights of texts as a paint measures them, so that a name repeated on many
// ways and tiles is measured once. Keyed by the paint object and the text: the owner
// clears it whenever the paints' sizes may change (theme build, text or stroke scaling).
// Belongs to one renderer; no lock.
class TextMeasureCache {
public:
    struct Size {
        float width = 0.0f;
        float height = 0.0f;
    };

    // The text's size with the paint, measured under the font lock when not known yet.
    Size measure(MapRenderTheme::Paint& paint, const std::string& text);
    void clear();
    std::size_t size() const { return m_count; }

    // Texts kept at most; beyond, the cache starts afresh.
    static constexpr std::size_t CAPACITY = 16384;

private:
    std::unordered_map<const MapRenderTheme::Paint*, std::unordered_map<std::string, Size>> m_sizes;
    std::size_t m_count = 0;
};

} // namespace MapGenerator
