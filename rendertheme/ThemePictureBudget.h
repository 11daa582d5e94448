#pragma once

#include "rendertheme/Bitmap.h"
#include "rendertheme/BitmapProperties.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace MapRenderTheme {

// The pictures of one theme build: what they cost, within a budget, and what was made of
// them. Each picture is bounded in size, but a theme may name any number of them: what a
// codec decodes counts (a picture's whole source, however small the symbol made of it,
// and the pictures inside an SVG symbol, which the SVG renderer decodes while it makes the
// symbol), and so does every bitmap kept; the text of SVG symbols counts apart. A picture
// named again with the same source, size and scaling is not made again: the build keeps
// what it made until it ends, so that a theme naming one large picture from a thousand
// rules decodes it once. A build opens a budget on its thread for as long as it runs;
// pictures decoded outside a build are not counted.
class ThemePictureBudget {
public:
    // At the tile size of 256 pixels: some 190 times what the real themes at hand decode
    // and hold (the hiking theme's 95 symbols 0.35 MB, the freemap theme's 0.22 MB). A
    // picture of 4096 x 4096, the largest a theme may name, decodes into all of it. A
    // larger scale factor makes every picture larger, and the budget with them.
    static constexpr std::size_t BYTES_AT_TILE_SIZE_256 = std::size_t{64} << 20;

    // The text of the SVG documents one build has the SVG renderer read, each reading
    // counted. Each document is bounded alone, but a theme may name one from any number of
    // rules at other sizes (or by other spellings of its path), and each is read anew: a
    // document at its bound takes some 30 ms, so that 1,000 sizes of one symbol cost
    // 28 s. The freemap theme reads 45 KB of SVG symbols (19 of them); this is some 64
    // documents at the bound.
    static constexpr std::size_t SVG_TEXT_BYTES = std::size_t{16} << 20;

    // What a rule asks of a picture: everything that decides the bitmap made of it.
    struct Request {
        std::string src;
        RenderDefs::Scaling scaling = RenderDefs::Scaling::DEFAULT;
        bool scalingGiven = false;
        bool scaleFactor = false;
        // The bits of the width, height and scale, so that a value that is not a number
        // still names one request.
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::uint32_t scale = 0;

        Request(const BitmapProperties& properties, bool scaleFactor);
        bool operator<(const Request& other) const;
    };
    // What was made for a request: the bitmap (empty when none could be had) and what the
    // decoder said of it.
    struct Made {
        std::shared_ptr<Bitmap> bitmap;
        std::string decodeIssue;
        bool isSvg = false;
    };

    ThemePictureBudget();
    ~ThemePictureBudget();
    ThemePictureBudget(const ThemePictureBudget&) = delete;
    ThemePictureBudget& operator=(const ThemePictureBudget&) = delete;

    // The budget of the build running on this thread, or null.
    static ThemePictureBudget* current();

    // Counts a picture of that many bytes; false, counting nothing, when it would pass the
    // budget. A smaller picture after it may still fit.
    bool take(std::size_t bytes);
    // Whether the budget is taken in full: no further picture is made.
    bool spent() const { return m_taken >= m_limit; }
    std::size_t limit() const { return m_limit; }
    // Why a picture was left out when take() refused it, in a few words for the theme's
    // author.
    std::string refusal() const;
    std::size_t taken() const { return m_taken; }
    // Counts text of an SVG document about to be read; false, counting nothing, when it
    // would pass SVG_TEXT_BYTES.
    bool takeSvgText(std::size_t bytes);
    // Why an SVG symbol was left out when takeSvgText() refused it.
    static std::string svgTextRefusal();

    // What this build made for the request, or null when it was not asked before.
    const Made* madeFor(const Request& request) const;
    // Keeps what was made for the request until the build ends.
    void keep(const Request& request, Made made);

private:
    std::size_t m_limit;
    std::size_t m_taken = 0;
    std::size_t m_svgText = 0;
    ThemePictureBudget* m_outer;
    std::map<Request, Made> m_made;
};

} // namespace MapRenderTheme
