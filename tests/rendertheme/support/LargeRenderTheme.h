#pragma once

#include <string>
#include <vector>

namespace TesselinTest {

// A generated render theme shaped like the large themes that people download for real
// maps: about 1,400 rules nested up to nine deep, most at depth three to six, many of
// them with "*" keys or values, value lists of up to twenty values, "~" for missing
// keys and zoom limits; some 540 lines, 370 captions, 360 symbols, 100 areas and 30
// path texts; and a style menu of 131 layers and 157 categories. It draws the roads,
// buildings, land use and points of interest of the test maps, and has rules for much
// that they do not hold, as such themes do. Always the same text.
class LargeRenderTheme {
public:
    static std::string xml();
    // The symbol images the theme refers to, relative to its folder; any small PNG will do.
    static std::vector<std::string> symbolFiles();
};

} // namespace TesselinTest
