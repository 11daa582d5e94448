/*
 * Maps a render theme's font family and style to the path of a DejaVu or Unifont file. The path is
 * built by joining the fonts directory given at construction and the file name as plain strings.
 */
#include "canvas/StandardFontProvider.h"

using MapRenderTheme::RenderDefs;

const char* const StandardFontProvider::UNIFONT_FILE_NAME = "unifont-6.3.20131020.ttf";

// A null directory becomes empty, so the returned paths are then bare file names.
StandardFontProvider::StandardFontProvider(const char* fontsDirectory)
    : m_fontsDirectory(fontsDirectory ? fontsDirectory : "")
{
}

std::string StandardFontProvider::getPathToFontFile(RenderDefs::FontFamily fontFamily,
                                                    RenderDefs::FontStyle fontStyle, bool useUnifont)
{
    const bool bold = fontStyle == RenderDefs::FontStyle::BOLD || fontStyle == RenderDefs::FontStyle::BOLD_ITALIC;
    const bool italic =
        fontStyle == RenderDefs::FontStyle::BOLD_ITALIC || fontStyle == RenderDefs::FontStyle::ITALIC;

    // Unifont overrides both family and style.
    if (useUnifont) {
        return m_fontsDirectory + UNIFONT_FILE_NAME;
    }

    std::string name;
    // Example: SERIF with BOLD_ITALIC gives directory + "DejaVuSerif-BoldItalic.ttf", while the
    // sans and mono families use "Oblique" instead. Family values not listed fall to the sans
    // case.
    switch (fontFamily) {
    case RenderDefs::FontFamily::DEFAULT_BOLD:
        // Always the bold face; italic only slants it.
        name = italic ? "DejaVuSans-BoldOblique" : "DejaVuSans-Bold";
        break;
    case RenderDefs::FontFamily::MONOSPACE:
        name = "DejaVuSansMono";
        name += italic ? (bold ? "-BoldOblique" : "-Oblique") : (bold ? "-Bold" : "");
        break;
    case RenderDefs::FontFamily::SERIF:
        name = "DejaVuSerif";
        name += italic ? (bold ? "-BoldItalic" : "-Italic") : (bold ? "-Bold" : "");
        break;
    case RenderDefs::FontFamily::DEFAULT:
    case RenderDefs::FontFamily::SANS_SERIF:
    default:
        name = "DejaVuSans";
        name += italic ? (bold ? "-BoldOblique" : "-Oblique") : (bold ? "-Bold" : "");
        break;
    }
    return m_fontsDirectory + name + ".ttf";
}
