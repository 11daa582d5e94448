/*
 * Counts the bytes of decoded theme pictures and of SVG text read, each against its limit for one
 * build, and remembers what each distinct picture request produced. Each budget makes itself its
 * thread's current one when built and restores the previous one when destroyed. Budgets therefore
 * nest as a stack and must be destroyed in reverse order on the thread that made them. Decoders
 * look up the current budget, ask madeFor before decoding, take bytes after decoding and keep the
 * result.
 */
#include "rendertheme/ThemePictureBudget.h"

#include "core/MapSettings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>
#include <utility>

namespace MapRenderTheme {

namespace {

// Top of this thread's stack of open budgets; other threads never see it.
thread_local ThemePictureBudget* t_current = nullptr;

std::uint32_t bitsOf(float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

std::size_t scaledLimit()
{
    const double tiles = MapCore::MapSettings::getTileSizeScaled() / 256.0;
    // Grows with the square of the tile size. At 512 pixels tiles is 2 and the area 4, so the
    // limit is 256 MiB. At 128 the area 0.25 is raised to 1, and a size that is not finite also
    // gives 1.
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
    // Compared as a difference so that m_taken + bytes cannot overflow. m_taken never passes
    // m_limit, so the subtraction does not wrap. With 60 MiB taken of 64, a request for 8 MiB is
    // refused and one for 2 MiB still fits.
    if (bytes > m_limit - m_taken) {
        return false;
    }
    m_taken += bytes;
    return true;
}

std::string ThemePictureBudget::refusal() const
{
    // In whole MiB, rounded down.
    return "the theme's pictures pass " + std::to_string(m_limit >> 20) + " MiB in all";
}

bool ThemePictureBudget::takeSvgText(std::size_t bytes)
{
    if (bytes > SVG_TEXT_BYTES - m_svgText) {
        return false;
    }
    m_svgText += bytes;
    return true;
}

std::string ThemePictureBudget::svgTextRefusal()
{
    return "the theme's SVG symbols pass " + std::to_string(SVG_TEXT_BYTES >> 20) + " MiB of text in all";
}

ThemePictureBudget::Request::Request(const BitmapProperties& properties, bool scaleFactorGiven)
    : src(properties.src), scaling(properties.scaling), scalingGiven(properties.scalingGiven),
      scaleFactor(scaleFactorGiven), width(bitsOf(properties.width)), height(bitsOf(properties.height)),
      scale(bitsOf(properties.scale))
{
}

bool ThemePictureBudget::Request::operator<(const Request& other) const
{
    // Comparing every field in order gives std::map the strict ordering it needs. Floats compared
    // as bits keep NaN usable as a key, though 0.0 and -0.0 become different requests.
    return std::tie(src, scaling, scalingGiven, scaleFactor, width, height, scale)
        < std::tie(other.src, other.scaling, other.scalingGiven, other.scaleFactor, other.width, other.height,
                   other.scale);
}

const ThemePictureBudget::Made* ThemePictureBudget::madeFor(const Request& request) const
{
    const auto it = m_made.find(request);
    return it == m_made.end() ? nullptr : &it->second;
}

void ThemePictureBudget::keep(const Request& request, Made made)
{
    // Overwrites any earlier entry for the request, so a bitmap remade after being destroyed
    // replaces the old one.
    m_made[request] = std::move(made);
}

} // namespace MapRenderTheme
