#include "rendertheme/ThemePictureBudget.h"

#include "core/MapSettings.h"

#include <algorithm>
#include <cmath>

namespace MapRenderTheme {

namespace {

thread_local ThemePictureBudget* t_current = nullptr;

std::size_t scaledLimit()
{
    const double tiles = MapCore::MapSettings::getTileSizeScaled() / 256.0;
    const double area = std::isfinite(tiles) ? std::max(1.0, tiles * tiles) : 1.0;
    return static_cast<std::size_t>(static_cast<double>(ThemePictureBudget::BYTES_AT_TILE_SIZE_256) * area);
}

} // namespace

ThemePictureBudget::ThemePictureBudget()
    : m_limit(scaledLimit()), m_outer(t_current)
{
    t_current = this;
}

ThemePictureBudget::~ThemePictureBudget()
{
    t_current = m_outer;
}

ThemePictureBudget* ThemePictureBudget::current()
{
    return t_current;
}

bool ThemePictureBudget::take(std::size_t bytes)
{
    if (bytes > m_limit - m_taken) {
        return false;
    }
    m_taken += bytes;
    return true;
}

std::string ThemePictureBudget::refusal() const
{
    return "the theme's pictures pass " + std::to_string(m_limit >> 20) + " MiB in all";
}

} // namespace MapRenderTheme
