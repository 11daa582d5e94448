#pragma once

#include "canvas/FontProviderInterface.h"

#include <string>

// The DejaVu families and Unifont of the program's fonts directory. The directory is
// used as the prefix of every path as it is given (the settings' directory ends
// with "/"); whether the file exists is found out when it is loaded.
class StandardFontProvider : public FontProviderInterface {
public:
    static const char* const UNIFONT_FILE_NAME;

    explicit StandardFontProvider(const char* fontsDirectory);

    std::string getPathToFontFile(MapRenderTheme::RenderDefs::FontFamily fontFamily,
                                  MapRenderTheme::RenderDefs::FontStyle fontStyle, bool useUnifont) override;

private:
    std::string m_fontsDirectory;
};
