#pragma once

#include "rendertheme/Paint.h"
#include "rendertheme/RenderCallback.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace MapRenderThemeTest {

// One call the theme made on the renderer.
struct RenderCall {
    enum Kind {
        AREA,
        AREA_CAPTION,
        AREA_SYMBOL,
        POI_CAPTION,
        POI_CIRCLE,
        POI_SYMBOL,
        WAY,
        WAY_SYMBOL,
        WAY_TEXT
    };

    explicit RenderCall(Kind callKind, std::string callText = {}) : kind(callKind), text(std::move(callText)) {}

    Kind kind;
    std::string text;                                // captions and way texts
    int level = -1;                                  // areas, circles, ways
    float radius = 0.0f;                             // circles
    std::shared_ptr<MapRenderTheme::Paint> fill;     // areas, circles
    std::shared_ptr<MapRenderTheme::Paint> stroke;   // areas, circles, ways
    const void* instruction = nullptr;               // the instruction passed, if any

    // Short form for comparisons in tests: "area:3", "way:1", "circle:2", "poiCaption:Main",
    // "areaCaption:Main", "wayText:A1", "poiSymbol", "areaSymbol", "waySymbol".
    std::string describe() const;
};

// Records every call-back in order.
class RecordingRenderCallback : public MapRenderTheme::RenderCallback {
public:
    void renderArea(const std::shared_ptr<MapRenderTheme::Paint>& fill,
                    const std::shared_ptr<MapRenderTheme::Paint>& stroke, int level) override;
    void renderAreaCaption(const std::string& caption, const MapRenderTheme::Caption* instruction) override;
    void renderAreaSymbol(const MapRenderTheme::Symbol* instruction) override;
    void renderPointOfInterestCaption(const std::string& caption, const MapRenderTheme::Caption* instruction) override;
    void renderPointOfInterestCircle(float radius, const std::shared_ptr<MapRenderTheme::Paint>& fill,
                                     const std::shared_ptr<MapRenderTheme::Paint>& stroke, int level) override;
    void renderPointOfInterestSymbol(const MapRenderTheme::Symbol* instruction) override;
    void renderWay(const std::shared_ptr<MapRenderTheme::Paint>& stroke, int level) override;
    void renderWaySymbol(const MapRenderTheme::LineSymbol* instruction) override;
    void renderWayText(const std::string& text, const MapRenderTheme::PathText* instruction) override;

    // describe() of every call, in order.
    std::vector<std::string> summary() const;
    void clear() { calls.clear(); }

    std::vector<RenderCall> calls;
};

} // namespace MapRenderThemeTest
