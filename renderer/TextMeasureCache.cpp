/*
 * Remembers text sizes for each paint, measuring under the paint's font lock on a miss and
 * dropping everything once CAPACITY texts are stored.
 */
#include "renderer/TextMeasureCache.h"

#include "renderer/PaintFontLock.h"

namespace MapGenerator {

TextMeasureCache::Size TextMeasureCache::measure(MapRenderTheme::Paint& paint, const std::string& text)
{
    // A new paint gets an empty inner map here; a hit returns at once and does not count.
    auto& texts = m_sizes[&paint];
    const auto found = texts.find(text);
    if (found != texts.end()) {
        return found->second;
    }
    Size size;
    {
        PaintFontLock lock(paint);
        size.width = paint.getTextWidth(text);
        size.height = paint.getTextHeight(text);
    }
    // Clearing would leave texts dangling, which is why the insert below looks the paint up again.
    if (m_count >= CAPACITY) {
        clear();
    }
    m_sizes[&paint].emplace(text, size);
    ++m_count;
    return size;
}

void TextMeasureCache::clear()
{
    m_sizes.clear();
    m_count = 0;
}

} // namespace MapGenerator
