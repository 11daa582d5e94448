/*
 * Defines the static name tables that turn the upper-case words of theme files into RenderDefs
 * enumerations, filled on the first initMaps call.
 */
#include "rendertheme/RenderDefs.h"

namespace MapRenderTheme {

std::map<std::string, RenderDefs::FontFamily> RenderDefs::FontFamilyMap;
std::map<std::string, RenderDefs::FontStyle> RenderDefs::FontStyleMap;
std::map<std::string, RenderDefs::Style> RenderDefs::StyleMap;
std::map<std::string, RenderDefs::Align> RenderDefs::AlignMap;
std::map<std::string, RenderDefs::Cap> RenderDefs::CapMap;
std::map<std::string, RenderDefs::Position> RenderDefs::PositionMap;
std::map<std::string, RenderDefs::Scaling> RenderDefs::ScalingMap;

void RenderDefs::initMaps()
{
    // All seven maps are filled together, so a non-empty FontFamilyMap means the rest are filled
    // too and every later call returns at once.
    if (!FontFamilyMap.empty())
        return;
    FontFamilyMap = {{"DEFAULT", FontFamily::DEFAULT},
                     {"DEFAULT_BOLD", FontFamily::DEFAULT_BOLD},
                     {"MONOSPACE", FontFamily::MONOSPACE},
                     {"SANS_SERIF", FontFamily::SANS_SERIF},
                     {"SERIF", FontFamily::SERIF}};
    FontStyleMap = {{"BOLD", FontStyle::BOLD},
                    {"BOLD_ITALIC", FontStyle::BOLD_ITALIC},
                    {"ITALIC", FontStyle::ITALIC},
                    {"NORMAL", FontStyle::NORMAL}};
    StyleMap = {{"FILL", Style::FILL}, {"STROKE", Style::STROKE}};
    // LEFT and RIGHT are keys both here and in PositionMap, with different numbers (RIGHT is 2 as
    // an Align, 3 as a Position), so a lookup must use the table of the attribute being read.
    AlignMap = {{"CENTER", Align::CENTER}, {"LEFT", Align::LEFT}, {"RIGHT", Align::RIGHT}};
    CapMap = {{"BUTT", Cap::BUTT}, {"ROUND", Cap::ROUND}, {"SQUARE", Cap::SQUARE}};
    PositionMap = {{"BELOW", Position::BELOW},
                   {"ABOVE", Position::ABOVE},
                   {"LEFT", Position::LEFT},
                   {"RIGHT", Position::RIGHT}};
    // DEFAULT is also a key of FontFamilyMap; both map it to 0, but of different enum types.
    ScalingMap = {{"DEFAULT", Scaling::DEFAULT},
                  {"TILING", Scaling::TILING},
                  {"SIZE", Scaling::SIZE},
                  {"PERCENT", Scaling::PERCENT}};
}

} // namespace MapRenderTheme
