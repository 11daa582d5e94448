#pragma once

#include "rendertheme/RenderDefs.h"

#include <string>

// Chooses the font file that serves a theme's font family and style.
class FontProviderInterface {
public:
    virtual ~FontProviderInterface() = default;

    // The full path of the font file; with useUnifont the one font that covers the
    // whole Basic Multilingual Plane, whatever the family and style.
    virtual std::string getPathToFontFile(MapRenderTheme::RenderDefs::FontFamily fontFamily,
                                          MapRenderTheme::RenderDefs::FontStyle fontStyle, bool useUnifont) = 0;
};
