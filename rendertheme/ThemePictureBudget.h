#pragma once

#include <cstddef>
#include <string>

namespace MapRenderTheme {

// The bytes of decoded pictures one theme may hold in all. Each picture is bounded in
// size, but a theme may name any number of them, and every rule decodes its own. The
// pictures inside an SVG symbol count as well: the SVG renderer decodes each of them while
// it makes the symbol, however small the symbol. A build opens a budget on its thread for
// as long as it runs; pictures decoded outside a build are not counted.
class ThemePictureBudget {
public:
    // At the tile size of 256 pixels: some ten times what the largest real themes hold. A
    // larger scale factor makes every picture larger, and the budget with them.
    static constexpr std::size_t BYTES_AT_TILE_SIZE_256 = std::size_t{64} << 20;

    ThemePictureBudget();
    ~ThemePictureBudget();
    ThemePictureBudget(const ThemePictureBudget&) = delete;
    ThemePictureBudget& operator=(const ThemePictureBudget&) = delete;

    // The budget of the build running on this thread, or null.
    static ThemePictureBudget* current();

    // Counts a picture of that many bytes; false, counting nothing, when it would pass the
    // budget.
    bool take(std::size_t bytes);
    std::size_t limit() const { return m_limit; }
    // Why a picture was left out when take() refused it, in a few words for the theme's
    // author.
    std::string refusal() const;
    std::size_t taken() const { return m_taken; }

private:
    std::size_t m_limit;
    std::size_t m_taken = 0;
    ThemePictureBudget* m_outer;
};

} // namespace MapRenderTheme
