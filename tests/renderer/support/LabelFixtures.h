#pragma once

#include "renderer/PointTextContainer.h"
#include "renderer/SymbolContainer.h"
#include "renderer/WayTextContainer.h"
#include "rendertheme/support/FakeBitmap.h"
#include "rendertheme/support/FakePaint.h"

#include <memory>
#include <string>
#include <vector>

namespace MapGeneratorTest {

// A fake paint that checks the font protocol: measuring outside lockFont/updateFont
// is counted as a violation.
class LockCheckingPaint : public MapRenderThemeTest::FakePaint {
public:
    float getTextHeight(const std::string& text) override;
    float getTextWidth(const std::string& text) override;
    void updateFont() override { updated = locked; }
    void lockFont() override;
    void unlockFont() override;

    bool locked = false;
    bool updated = false;
    int lockCount = 0;
    int unlockedMeasurements = 0;
};

// Labels and symbols of exact sizes for placement tests. A label's box is w x h
// pixels (text of w / 6 characters in a paint 6 pixels per character and h high).
class LabelFactory {
public:
    // A paint whose texts measure charWidth per byte and height pixels high.
    static std::shared_ptr<LockCheckingPaint> paint(float charWidth = 6.0f, float height = 10.0f);
    static std::shared_ptr<MapRenderThemeTest::FakeBitmap> bitmap(int width, int height);

    // A point label of box w x h at (x, y) with its own fill paint and no stroke paint.
    static std::shared_ptr<MapGenerator::PointTextContainer> label(
        const std::string& text, double x, double y, float w, float h,
        const std::shared_ptr<MapGenerator::SymbolContainer>& symbol = nullptr, int priority = 0);
    // A symbol with a new w x h bitmap at top-left (x, y).
    static std::shared_ptr<MapGenerator::SymbolContainer> symbol(double x, double y, int w, int h,
                                                                  bool forceDraw = false, int priority = 0);
    static std::shared_ptr<MapGenerator::SymbolContainer> symbol(
        double x, double y, const std::shared_ptr<MapRenderTheme::Bitmap>& bitmap, bool forceDraw = false,
        int priority = 0);
    static std::shared_ptr<MapGenerator::WayTextContainer> wayName(const std::string& text, double x1, double y1,
                                                                    double x2, double y2);
};

} // namespace MapGeneratorTest
