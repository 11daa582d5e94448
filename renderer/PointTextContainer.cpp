/*
 * Builds text labels for a tile. Each constructor funnels into init, which stores the position,
 * paints, symbol and flags and measures the text box; the caption and dependency variants then
 * call setBackground to grow that box by a margin on every side. Measuring goes through a
 * TextMeasureCache when one is passed, and otherwise runs under a PaintFontLock, so the shared
 * font face carries the paint's size. copyAt gives each copy its own box, and the comparator
 * orders labels for placement.
 */
#include "renderer/PointTextContainer.h"

#include "renderer/DependencyText.h"
#include "renderer/PaintFontLock.h"
#include "renderer/TextMeasureCache.h"
#include "rendertheme/Caption.h"

namespace MapGenerator {

PointTextContainer::PointTextContainer(const std::string& label, double px, double py,
                                       const std::shared_ptr<MapRenderTheme::Paint>& fill, bool force,
                                       int prio)
{
    // There is no stroke paint or symbol here, so the box is measured with the fill paint alone.
    init(label, px, py, fill, nullptr, nullptr, force, prio);
}

PointTextContainer::PointTextContainer(const std::string& label, double px, double py,
                                       const MapRenderTheme::Caption& caption)
{
    init(label, px, py, caption.fill, caption.stroke, nullptr, caption.forceDraw, caption.priority);
    // This must follow init, because setBackground widens the boundary that init has just created.
    setBackground(caption.bgRectFill, caption.bgRectStroke, caption.bgRectOver, caption.bgRectRounded);
}

PointTextContainer::PointTextContainer(const std::string& label, double px, double py,
                                       const MapRenderTheme::Caption& caption, TextMeasureCache& measures)
{
    init(label, px, py, caption.fill, caption.stroke, nullptr, caption.forceDraw, caption.priority, &measures);
    setBackground(caption.bgRectFill, caption.bgRectStroke, caption.bgRectOver, caption.bgRectRounded);
}

PointTextContainer::PointTextContainer(double px, double py, const DependencyText& dependencyText)
{
    init(dependencyText.text, px, py, dependencyText.fillPaint, dependencyText.strokePaint, nullptr,
         dependencyText.forceDraw, dependencyText.priority);
    setBackground(dependencyText.bgRectFill, dependencyText.bgRectStroke, dependencyText.bgRectOver,
                  dependencyText.bgRectRounded);
}

PointTextContainer::PointTextContainer(const std::string& label, double px, double py,
                                       const std::shared_ptr<MapRenderTheme::Paint>& fill,
                                       const std::shared_ptr<MapRenderTheme::Paint>& stroke,
                                       const std::shared_ptr<SymbolContainer>& owner, bool force, int prio)
{
    init(label, px, py, fill, stroke, owner, force, prio);
}

void PointTextContainer::init(const std::string& label, double px, double py,
                              const std::shared_ptr<MapRenderTheme::Paint>& fill,
                              const std::shared_ptr<MapRenderTheme::Paint>& stroke,
                              const std::shared_ptr<SymbolContainer>& owner, bool force, int prio,
                              TextMeasureCache* measures)
{
    text = label;
    fillPaint = fill;
    x = px;
    y = py;
    strokePaint = stroke;
    symbol = owner;
    forceDraw = force;
    priority = prio;

    // The outline is the wider of the two, so it decides the box.
    MapRenderTheme::Paint* measuring = strokePaint ? strokePaint.get() : fillPaint.get();
    if (measuring == nullptr) {
        // Without any paint the box is a 1 by 1 placeholder, so boundary is never null and
        // setBackground still has a box to widen.
        boundary = std::make_shared<Rect<double>>(0.0, 0.0, 1.0, 1.0);
        return;
    }
    float width = 0.0f;
    float height = 0.0f;
    if (measures != nullptr) {
        const TextMeasureCache::Size size = measures->measure(*measuring, text);
        width = size.width;
        height = size.height;
    } else {
        // The lock lasts to the end of this block, so both measurements see the same font size and
        // the lock is released before the boundary is built.
        PaintFontLock lock(*measuring);
        width = measuring->getTextWidth(text);
        height = measuring->getTextHeight(text);
    }
    // The box is relative to (x, y): left and top are 0, so right and bottom equal the measured
    // size.
    boundary = std::make_shared<Rect<double>>(0.0, 0.0, width, height);
}

void PointTextContainer::setBackground(const std::shared_ptr<MapRenderTheme::Paint>& fill,
                                       const std::shared_ptr<MapRenderTheme::Paint>& stroke, float over,
                                       float rounded)
{
    // The margin is reset first, so a label without a background reports 0.
    bgBorder = 0.0f;
    if (!fill && !stroke) {
        return;
    }
    bgBorder = over;
    if (stroke) {
        bgBorder += stroke->getStrokeWidth();
    }
    // The margin applies on both sides: text 40 by 12, with over 2 and a stroke width of 1, gives
    // a bgBorder of 3 and a box of 46 by 18.
    boundary->right += 2.0 * bgBorder;
    boundary->bottom += 2.0 * bgBorder;
    bgRectFill = fill;
    bgRectStroke = stroke;
    bgRectOver = over;
    bgRectRounded = rounded;
}

std::shared_ptr<PointTextContainer> PointTextContainer::copyAt(double px, double py) const
{
    // The implicit copy would share the boundary pointer; a fresh Rect lets one copy's box be
    // changed without touching the other.
    auto copy = std::make_shared<PointTextContainer>(*this);
    if (boundary) {
        copy->boundary = std::make_shared<Rect<double>>(*boundary);
    }
    copy->x = px;
    copy->y = py;
    return copy;
}

bool PointTextContainer::PointTextContainerComparator(const std::shared_ptr<PointTextContainer>& a,
                                                      const std::shared_ptr<PointTextContainer>& b)
{
    // Non-null labels come before null ones, and two nulls are not less than each other.
    if (!a || !b) {
        return a && !b;
    }
    // Higher priority sorts first; equal priorities have no defined order unless the sort is
    // stable.
    return a->priority > b->priority;
}

} // namespace MapGenerator
