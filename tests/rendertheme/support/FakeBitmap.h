#pragma once

#include "rendertheme/Bitmap.h"

#include <vector>

namespace MapRenderThemeTest {

// A zero-filled 4-byte-per-pixel image of a fixed size that counts destroy calls.
class FakeBitmap : public MapRenderTheme::Bitmap {
public:
    FakeBitmap(int width, int height);

    void destroy() override;
    int getHeight() const override { return m_height; }
    unsigned char* getPixels() override { return m_pixels.empty() ? nullptr : m_pixels.data(); }
    int getWidth() const override { return m_width; }

    int destroyCount = 0;

private:
    int m_width;
    int m_height;
    std::vector<unsigned char> m_pixels;
};

} // namespace MapRenderThemeTest
