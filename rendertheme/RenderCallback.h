#pragma once

#include "rendertheme/Paint.h"

#include <memory>
#include <string>

namespace MapRenderTheme {

class Caption;
class LineSymbol;
class PathText;
class Symbol;

// What the theme's instructions ask the renderer to draw for the element being matched.
// Instruction pointers stay valid as long as the loaded theme lives; texts are never empty.
class RenderCallback {
public:
    virtual ~RenderCallback() = default;

    virtual void renderArea(const std::shared_ptr<Paint>& fill, const std::shared_ptr<Paint>& stroke, int level) = 0;
    virtual void renderAreaCaption(const std::string& caption, const Caption* instruction) = 0;
    virtual void renderAreaSymbol(const Symbol* instruction) = 0;
    virtual void renderPointOfInterestCaption(const std::string& caption, const Caption* instruction) = 0;
    virtual void renderPointOfInterestCircle(float radius, const std::shared_ptr<Paint>& fill,
                                             const std::shared_ptr<Paint>& stroke, int level) = 0;
    virtual void renderPointOfInterestSymbol(const Symbol* instruction) = 0;
    virtual void renderWay(const std::shared_ptr<Paint>& stroke, int level) = 0;
    virtual void renderWaySymbol(const LineSymbol* instruction) = 0;
    virtual void renderWayText(const std::string& text, const PathText* instruction) = 0;
};

} // namespace MapRenderTheme
