#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace MapRenderTheme {

// Enumerations shared by the theme, the canvas and the tile renderer. The numeric
// values are stored and compared (cache keys, name tables), so they must not change.
class RenderDefs {
public:
    enum class FontFamily : int32_t { DEFAULT = 0, DEFAULT_BOLD = 1, MONOSPACE = 2, SANS_SERIF = 3, SERIF = 4 };
    enum class FontStyle : int32_t { BOLD = 0, BOLD_ITALIC = 1, ITALIC = 2, NORMAL = 3 };
    enum class Style : int32_t { FILL = 0, STROKE = 1 };
    enum class Align : int32_t { CENTER = 0, LEFT = 1, RIGHT = 2 };
    enum class Cap : int32_t { BUTT = 0, ROUND = 1, SQUARE = 2 };
    enum class Position : int32_t { BELOW = 0, ABOVE = 1, LEFT = 2, RIGHT = 3 };
    enum class Scaling : int32_t { DEFAULT = 0, TILING = 1, SIZE = 2, PERCENT = 3 };

    // Upper-case names through which theme files spell the values. Filled by the first
    // initMaps call and kept for the life of the process.
    static void initMaps();

    static std::map<std::string, FontFamily> FontFamilyMap;
    static std::map<std::string, FontStyle> FontStyleMap;
    static std::map<std::string, Style> StyleMap;
    static std::map<std::string, Align> AlignMap;
    static std::map<std::string, Cap> CapMap;
    static std::map<std::string, Position> PositionMap;
    static std::map<std::string, Scaling> ScalingMap;
};

} // namespace MapRenderTheme
