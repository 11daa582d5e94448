#pragma once

#include "rendertheme/Bitmap.h"
#include "rendertheme/BitmapProperties.h"
#include "rendertheme/GraphicAdapter.h"
#include "rendertheme/Paint.h"

#include <memory>
#include <string>

namespace MapGenerator {

class AGGPaint;

// The canvas behind the theme's graphic adapter: makes paints, decodes symbols and reads
// colours. Stateless; one instance serves the whole process.
class AGGGraphics : public MapRenderTheme::GraphicAdapter {
public:
    AGGGraphics() = default;

    // SVG when the source ends in ".svg" (exact case), otherwise PNG or JPEG.
    std::shared_ptr<MapRenderTheme::Bitmap> decodeStream(
        const std::shared_ptr<MapRenderTheme::BitmapProperties>& properties,
        bool scaleFactor) override;
    int getColor(Color color) override;
    std::shared_ptr<MapRenderTheme::Paint> getPaint() override;
    // "#RRGGBB", "#AARRGGBB" or one of the colour names, packed 0xRRGGBBAA. Reading stops
    // at the first pair that is not two hex digits; anything unreadable is opaque black.
    // Independent of the process locale.
    int parseColor(const std::string& colorText) override;

    static std::shared_ptr<AGGPaint> getPaintStatic();

    static std::shared_ptr<AGGGraphics> INSTANCE;
};

} // namespace MapGenerator
