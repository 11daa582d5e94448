/*
 * Sets up the paints shared by text elements and reads their common attributes. The constructor
 * makes four paints with defaults: black fill and halo text paints with the given alignment, and
 * background fill and stroke paints with round caps. extractTextValues then reads the attribute
 * list and scales sizes to the display. Attributes it does not know go to extractOwnValue. It then
 * sets the typeface on both text paints and drops each background paint whose colour was not
 * given.
 */
#include "rendertheme/TextBuilder.h"

#include "core/MapSettings.h"

namespace MapRenderTheme {

const std::string TextBuilder::K = "k";
const std::string TextBuilder::FONT_FAMILY = "font-family";
const std::string TextBuilder::FONT_STYLE = "font-style";
const std::string TextBuilder::FONT_SIZE = "font-size";
const std::string TextBuilder::FILL = "fill";
const std::string TextBuilder::STROKE = "stroke";
const std::string TextBuilder::STROKE_WIDTH = "stroke-width";
const std::string TextBuilder::DX = "dx";
const std::string TextBuilder::DY = "dy";
const std::string TextBuilder::UPPER_CASE = "upper-case";
const std::string TextBuilder::SCALE_FONT_SIZE = "scale-font-size";
const std::string TextBuilder::BG_RECT_FILL = "bg-rect-fill";
const std::string TextBuilder::BG_RECT_STROKE = "bg-rect-stroke";
const std::string TextBuilder::BG_RECT_STROKE_WIDTH = "bg-rect-stroke-width";
const std::string TextBuilder::BG_RECT_OVER = "bg-rect-over";
const std::string TextBuilder::BG_RECT_ROUNDED = "bg-rect-rounded";

TextBuilder::TextBuilder(GraphicAdapter& graphicAdapter, RenderDefs::Align align)
{
    fill = graphicAdapter.getPaint();
    fill->setColor(graphicAdapter.getColor(GraphicAdapter::BLACK));
    fill->setStyle(RenderDefs::Style::FILL);
    fill->setTextAlign(align);

    stroke = graphicAdapter.getPaint();
    stroke->setColor(graphicAdapter.getColor(GraphicAdapter::BLACK));
    stroke->setStyle(RenderDefs::Style::STROKE);
    stroke->setTextAlign(align);

    bgRectFill = graphicAdapter.getPaint();
    bgRectFill->setColor(graphicAdapter.getColor(GraphicAdapter::BLACK));
    bgRectFill->setStyle(RenderDefs::Style::FILL);
    bgRectFill->setStrokeCap(RenderDefs::Cap::ROUND);

    bgRectStroke = graphicAdapter.getPaint();
    // Transparent by default, though the paint is dropped anyway unless bg-rect-stroke is given.
    bgRectStroke->setColor(graphicAdapter.getColor(GraphicAdapter::TRANSPARENT));
    bgRectStroke->setStyle(RenderDefs::Style::STROKE);
    bgRectStroke->setStrokeCap(RenderDefs::Cap::ROUND);
}

// Does nothing here, so unknown attributes are ignored unless a derived builder overrides this.
void TextBuilder::extractOwnValue(const std::string& /*name*/, const std::string& /*value*/)
{
}

void TextBuilder::extractTextValues(GraphicAdapter& graphicAdapter, const AttributeList& attributes)
{
    RenderDefs::initMaps();
    const float displayScale = MapCore::MapSettings::getScaleFactor();
    // Sizes (font and stroke widths) use both display and user scale; offsets and the background
    // margin and rounding use display scale only. Example: font-size 12 at display 2 and user 1.5
    // gives 36, while dy 5 gives 10.
    const float scale = displayScale * MapCore::MapSettings::getUserScaleFactor();
    // Family and style are gathered first and applied after the loop, so their order among the
    // attributes does not matter.
    RenderDefs::FontFamily fontFamily = RenderDefs::FontFamily::DEFAULT;
    RenderDefs::FontStyle fontStyle = RenderDefs::FontStyle::NORMAL;
    bool hasBackgroundFill = false;
    bool hasBackgroundStroke = false;

    for (const auto& [name, value] : attributes) {
        if (name == K) {
            textKey = TextKey::getInstance(value);
        } else if (name == FONT_FAMILY) {
            XmlUtils::lookupName(RenderDefs::FontFamilyMap, value, fontFamily);
        } else if (name == FONT_STYLE) {
            XmlUtils::lookupName(RenderDefs::FontStyleMap, value, fontStyle);
        } else if (name == FONT_SIZE) {
            // Without this attribute, fontSize keeps its default of 10, unscaled.
            fontSize = XmlUtils::parseNonNegativeFloat(name, value) * scale;
        } else if (name == FILL) {
            fill->setColor(graphicAdapter.parseColor(value));
        } else if (name == STROKE) {
            stroke->setColor(graphicAdapter.parseColor(value));
        } else if (name == STROKE_WIDTH) {
            stroke->setStrokeWidth(XmlUtils::parseNonNegativeFloat(name, value) * scale);
        } else if (name == DX) {
            dx = XmlUtils::parseFloat(name, value) * displayScale;
        } else if (name == DY) {
            dy = XmlUtils::parseFloat(name, value) * displayScale;
        } else if (name == UPPER_CASE) {
            upperCase = XmlUtils::parseBoolean(name, value);
        } else if (name == SCALE_FONT_SIZE) {
            XmlUtils::parseFloatArray(name, value, scaleFontSize, 1.0f);
        } else if (name == BG_RECT_FILL) {
            bgRectFill->setColor(graphicAdapter.parseColor(value));
            hasBackgroundFill = true;
        } else if (name == BG_RECT_STROKE) {
            bgRectStroke->setColor(graphicAdapter.parseColor(value));
            hasBackgroundStroke = true;
        } else if (name == BG_RECT_STROKE_WIDTH) {
            bgRectStroke->setStrokeWidth(XmlUtils::parseNonNegativeFloat(name, value) * scale);
        } else if (name == BG_RECT_OVER) {
            bgRectOver = XmlUtils::parseNonNegativeFloat(name, value) * displayScale;
        } else if (name == BG_RECT_ROUNDED) {
            bgRectRounded = XmlUtils::parseNonNegativeFloat(name, value) * displayScale;
        } else {
            extractOwnValue(name, value);
        }
    }

    // Choosing a typeface touches the process-wide font faces, which the overlay and GUI
    // threads may be using for text at the same moment: hold the one font lock.
    fill->lockFont();
    // Both text paints get the same typeface, so the fill and the halo outline the same glyphs.
    fill->setTypeface(fontFamily, fontStyle, false);
    stroke->setTypeface(fontFamily, fontStyle, false);
    fill->unlockFont();
    // A background paint is kept only if its colour was given, so a bg-rect-stroke-width without
    // bg-rect-stroke is set and then dropped with the paint.
    if (!hasBackgroundFill)
        bgRectFill.reset();
    if (!hasBackgroundStroke)
        bgRectStroke.reset();
}

} // namespace MapRenderTheme
