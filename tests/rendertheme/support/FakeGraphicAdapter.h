#pragma once

#include "rendertheme/GraphicAdapter.h"
#include "rendertheme/support/FakeBitmap.h"
#include "rendertheme/support/FakePaint.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace MapRenderThemeTest {

// A graphic adapter for tests: makes FakePaints, "decodes" every source into a
// FakeBitmap of a fixed size (except those listed as missing) and records what it was
// asked. Colours: the packed 0xRRGGBBAA defaults; parseColor reads "#RRGGBB" and
// "#AARRGGBB" and gives opaque black for anything else.
class FakeGraphicAdapter : public MapRenderTheme::GraphicAdapter {
public:
    static constexpr int BLACK_VALUE = static_cast<int>(0x000000FFu);
    static constexpr int CYAN_VALUE = static_cast<int>(0x00FFFFFFu);
    static constexpr int TRANSPARENT_VALUE = 0;
    static constexpr int WHITE_VALUE = static_cast<int>(0xFFFFFFFFu);

    explicit FakeGraphicAdapter(int bitmapWidth = 16, int bitmapHeight = 16);

    std::shared_ptr<MapRenderTheme::Bitmap> decodeStream(
        const std::shared_ptr<MapRenderTheme::BitmapProperties>& properties, bool scaleFactor) override;
    int getColor(Color color) override;
    std::shared_ptr<MapRenderTheme::Paint> getPaint() override;
    int parseColor(const std::string& colorText) override;

    // The fake paint behind a paint this adapter made (null for any other paint).
    static FakePaint* fake(const std::shared_ptr<MapRenderTheme::Paint>& paint);
    static FakeBitmap* fake(const std::shared_ptr<MapRenderTheme::Bitmap>& bitmap);

    int bitmapWidth;
    int bitmapHeight;
    // Sources (after path resolution) that decode to nothing.
    std::set<std::string> missingSources;
    bool failAllDecoding = false;

    // What was asked: resolved sources and scale flags of decodeStream, in call order,
    // and every paint made.
    std::vector<std::string> decodedSources;
    std::vector<bool> decodeScaleFlags;
    std::vector<std::shared_ptr<FakePaint>> paints;
};

} // namespace MapRenderThemeTest
