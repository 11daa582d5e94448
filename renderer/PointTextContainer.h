#pragma once

#include "renderer/Rect.h"
#include "rendertheme/Paint.h"

#include <memory>
#include <string>

namespace MapRenderTheme {
class Caption;
}

namespace MapGenerator {

class DependencyText;
class SymbolContainer;
class TextMeasureCache;

// A text label at a point of the tile.
//
// Position: before placement x is the horizontal centre of a point label (the left
// edge of an area label after centring) and y is the bottom of its box. Once placed,
// (x, y) is the bottom-left corner of the box, which spans x .. x + width() and
// y - height() .. y; the text and its background are drawn inside that box.
class PointTextContainer {
public:
    // A label with one paint and no background.
    PointTextContainer(const std::string& text, double x, double y,
                       const std::shared_ptr<MapRenderTheme::Paint>& fillPaint, bool forceDraw, int priority);
    // A caption's label with its paints, flags and background box.
    PointTextContainer(const std::string& text, double x, double y, const MapRenderTheme::Caption& caption);
    // The same, measured through the renderer's cache.
    PointTextContainer(const std::string& text, double x, double y, const MapRenderTheme::Caption& caption,
                       TextMeasureCache& measures);
    // A label handed over from a neighbouring tile.
    PointTextContainer(double x, double y, const DependencyText& dependencyText);
    // A label with both text paints and its symbol, without background.
    PointTextContainer(const std::string& text, double x, double y,
                       const std::shared_ptr<MapRenderTheme::Paint>& fillPaint,
                       const std::shared_ptr<MapRenderTheme::Paint>& strokePaint,
                       const std::shared_ptr<SymbolContainer>& symbol, bool forceDraw, int priority);

    // Stores the arguments and measures the text box under the font lock.
    void init(const std::string& text, double x, double y,
              const std::shared_ptr<MapRenderTheme::Paint>& fillPaint,
              const std::shared_ptr<MapRenderTheme::Paint>& strokePaint,
              const std::shared_ptr<SymbolContainer>& symbol, bool forceDraw, int priority,
              TextMeasureCache* measures = nullptr);

    // The same label (box, paints, background, symbol) at another position.
    std::shared_ptr<PointTextContainer> copyAt(double x, double y) const;

    // Higher priority first.
    static bool PointTextContainerComparator(const std::shared_ptr<PointTextContainer>& a,
                                             const std::shared_ptr<PointTextContainer>& b);

    // Size of the box, background margins included.
    double width() const { return boundary ? boundary->right - boundary->left : 0.0; }
    double height() const { return boundary ? boundary->bottom - boundary->top : 0.0; }
    bool hasBackground() const { return bgRectFill || bgRectStroke; }

    // The label box relative to (x, y): left 0, top 0, right = width, bottom = height.
    std::shared_ptr<Rect<double>> boundary;
    std::shared_ptr<MapRenderTheme::Paint> strokePaint;
    std::shared_ptr<MapRenderTheme::Paint> fillPaint;
    std::shared_ptr<SymbolContainer> symbol;
    std::string text;
    double x = 0.0;
    double y = 0.0;
    std::shared_ptr<MapRenderTheme::Paint> bgRectFill;
    std::shared_ptr<MapRenderTheme::Paint> bgRectStroke;
    float bgRectOver = 0.0f;
    float bgRectRounded = 0.0f;
    // Margin of the background box around the text on every side.
    float bgBorder = 0.0f;
    bool forceDraw = false;
    int priority = 0;

private:
    void setBackground(const std::shared_ptr<MapRenderTheme::Paint>& fill,
                       const std::shared_ptr<MapRenderTheme::Paint>& stroke, float over, float rounded);
};

} // namespace MapGenerator
