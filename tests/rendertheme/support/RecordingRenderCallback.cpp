/*
 * Records each renderer call-back as one RenderCall, appended to calls in the order the theme
 * makes them. Each record keeps the kind, the text for captions and way texts, and the level,
 * radius, paints or instruction pointer the call passed. summary() maps every record through
 * describe(), so a test can compare a whole match as a short list of strings.
 */
#include "rendertheme/support/RecordingRenderCallback.h"

namespace MapRenderThemeTest {

// The switch names all nine kinds, so "?" comes back only for a value outside the enum. Only the
// level or the text joins the kind: an AREA call with level 3 gives "area:3", and a caption "Main"
// gives "poiCaption:Main". Paints, radius and instruction never appear, so summaries cannot tell
// calls apart by them.
std::string RenderCall::describe() const
{
    switch (kind) {
    case AREA: return "area:" + std::to_string(level);
    case AREA_CAPTION: return "areaCaption:" + text;
    case AREA_SYMBOL: return "areaSymbol";
    case POI_CAPTION: return "poiCaption:" + text;
    case POI_CIRCLE: return "circle:" + std::to_string(level);
    case POI_SYMBOL: return "poiSymbol";
    case WAY: return "way:" + std::to_string(level);
    case WAY_SYMBOL: return "waySymbol";
    case WAY_TEXT: return "wayText:" + text;
    }
    return "?";
}

void RecordingRenderCallback::renderArea(const std::shared_ptr<MapRenderTheme::Paint>& fill,
                                         const std::shared_ptr<MapRenderTheme::Paint>& stroke, int level)
{
    // Fields a kind does not set keep their defaults: level -1, radius 0, null paints and a null
    // instruction.
    RenderCall call(RenderCall::AREA);
    call.fill = fill;
    call.stroke = stroke;
    call.level = level;
    calls.push_back(call);
}

void RecordingRenderCallback::renderAreaCaption(const std::string& caption, const MapRenderTheme::Caption* instruction)
{
    // The caption string goes into text, which is what describe() appends after "areaCaption:".
    RenderCall call(RenderCall::AREA_CAPTION, caption);
    call.instruction = instruction;
    calls.push_back(call);
}

void RecordingRenderCallback::renderAreaSymbol(const MapRenderTheme::Symbol* instruction)
{
    RenderCall call(RenderCall::AREA_SYMBOL);
    // The typed pointer is stored as const void*, so a test can compare it only by address with
    // the instruction it expects.
    call.instruction = instruction;
    calls.push_back(call);
}

void RecordingRenderCallback::renderPointOfInterestCaption(const std::string& caption,
                                                           const MapRenderTheme::Caption* instruction)
{
    RenderCall call(RenderCall::POI_CAPTION, caption);
    call.instruction = instruction;
    calls.push_back(call);
}

void RecordingRenderCallback::renderPointOfInterestCircle(float radius,
                                                          const std::shared_ptr<MapRenderTheme::Paint>& fill,
                                                          const std::shared_ptr<MapRenderTheme::Paint>& stroke,
                                                          int level)
{
    RenderCall call(RenderCall::POI_CIRCLE);
    // The radius is kept for tests that read calls directly; describe() leaves it out.
    call.radius = radius;
    call.fill = fill;
    call.stroke = stroke;
    call.level = level;
    calls.push_back(call);
}

void RecordingRenderCallback::renderPointOfInterestSymbol(const MapRenderTheme::Symbol* instruction)
{
    RenderCall call(RenderCall::POI_SYMBOL);
    call.instruction = instruction;
    calls.push_back(call);
}

void RecordingRenderCallback::renderWay(const std::shared_ptr<MapRenderTheme::Paint>& stroke, int level)
{
    RenderCall call(RenderCall::WAY);
    call.stroke = stroke;
    call.level = level;
    calls.push_back(call);
}

void RecordingRenderCallback::renderWaySymbol(const MapRenderTheme::LineSymbol* instruction)
{
    RenderCall call(RenderCall::WAY_SYMBOL);
    call.instruction = instruction;
    calls.push_back(call);
}

void RecordingRenderCallback::renderWayText(const std::string& text, const MapRenderTheme::PathText* instruction)
{
    RenderCall call(RenderCall::WAY_TEXT, text);
    call.instruction = instruction;
    calls.push_back(call);
}

std::vector<std::string> RecordingRenderCallback::summary() const
{
    std::vector<std::string> result;
    // Reserving space for one string per call avoids regrowing the vector.
    result.reserve(calls.size());
    for (const RenderCall& call : calls)
        result.push_back(call.describe());
    return result;
}

} // namespace MapRenderThemeTest
