/*
 * Holds a blank image of width × height pixels at 4 bytes each, with negative sizes taken as 0;
 * destroy counts its calls and empties the image.
 */
#include "rendertheme/support/FakeBitmap.h"

#include <algorithm>

namespace MapRenderThemeTest {

FakeBitmap::FakeBitmap(int width, int height)
    : m_width(std::max(width, 0)), m_height(std::max(height, 0)),
      m_pixels(static_cast<size_t>(m_width) * static_cast<size_t>(m_height) * 4u, 0)
{
}

void FakeBitmap::destroy()
{
    ++destroyCount;
    m_width = 0;
    m_height = 0;
    m_pixels.clear();
}

} // namespace MapRenderThemeTest
