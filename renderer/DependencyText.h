#pragma once

#include "renderer/Rect.h"
#include "rendertheme/Paint.h"

#include <memory>
#include <string>

namespace MapGenerator {

class PointTextContainer;

// What is needed to draw a label again on a neighbouring tile.
class DependencyText {
public:
    explicit DependencyText(const PointTextContainer& label);

    double width() const { return boundary.right - boundary.left; }
    double height() const { return boundary.bottom - boundary.top; }

    // A copy of the label's box: the label itself goes with its tile job.
    Rect<double> boundary;
    std::shared_ptr<MapRenderTheme::Paint> strokePaint;
    std::shared_ptr<MapRenderTheme::Paint> fillPaint;
    std::string text;
    bool forceDraw;
    int priority;
    std::shared_ptr<MapRenderTheme::Paint> bgRectFill;
    std::shared_ptr<MapRenderTheme::Paint> bgRectStroke;
    float bgRectOver;
    float bgRectRounded;
    float bgBorder;
};

} // namespace MapGenerator
