#pragma once

#include "rendertheme/Paint.h"

namespace MapGenerator {

// Holds the process-wide font lock through a paint for one measuring or drawing of text,
// with the paint's own text size put back on the shared font face.
class PaintFontLock {
public:
    explicit PaintFontLock(MapRenderTheme::Paint& paint) : m_paint(paint)
    {
        m_paint.lockFont();
        m_paint.updateFont();
    }
    ~PaintFontLock() { m_paint.unlockFont(); }

    PaintFontLock(const PaintFontLock&) = delete;
    PaintFontLock& operator=(const PaintFontLock&) = delete;

private:
    MapRenderTheme::Paint& m_paint;
};

} // namespace MapGenerator
