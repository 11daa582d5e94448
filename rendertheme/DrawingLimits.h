#pragma once

namespace MapRenderTheme {

// Bounds for the sizes a theme draws with, once scaled for the zoom level. A theme may
// ask for any width, but a stroke or circle far larger than a tile looks on the tile the
// same as one a few tile diagonals wide, while the stroker's work for round joins and
// caps grows with the width: unbounded, one value in a theme can keep a tile busy for
// minutes. Likewise a text halo far wider than its letters only makes the same blot.
class DrawingLimits {
public:
    // Tile diagonals (of the scaled tile size in force) that bound stroke widths and radii.
    static constexpr float TILE_DIAGONALS = 4.0f;
    // Multiples of the font size that bound a text halo's width.
    static constexpr float FONT_SIZES_PER_HALO = 4.0f;
    // Tile sides (of the scaled tile size in force) that bound each side of a symbol's or
    // pattern's bitmap: twice what real themes ask for at most (they ask for 5 to 64 dp).
    // A line symbol is drawn turned at every angle of every road it follows, which costs
    // with its area: at this bound, drawing one costs a fraction of drawing a tile.
    static constexpr float TILES_PER_SYMBOL_SIDE = 0.5f;
    // Dash work (Agg2D::dashAllowance: every dash costs its line's width in pixels and a
    // fixed overhead) that the shapes of one tile may spend, in tile sides (of the scaled
    // tile size in force): 4,194,304 at 256-pixel tiles, some 20 times the most real
    // themes spend on a tile (197,000, the hiking theme at zoom 10 on the Liechtenstein
    // sample; the default theme 38,000 at most from zoom 10 to 22) and some 35 ms of
    // stroking. Past it, the tile's further dashed lines are drawn undashed at the share
    // of the line that their dashes cover: without a bound, eight lines of 1,448-pixel
    // dashes on every way took 2.7 s a tile.
    static constexpr double DASH_WORK_TILE_SIDES = 16384.0;

    static float maxStrokeWidth();
    static float maxRadius();
    static float maxHaloWidth(float fontSize);
    static float maxSymbolSide();
    // A pattern stroke scales its picture so that the picture's height is the stroke
    // width and its width keeps the proportions: a low, wide picture at a wide stroke
    // grows with the square of the width (128 x 4 pixels at 1,448 pixels: 46,336 x
    // 1,448, 268 MB, made for every way). Scaled, it holds at most the pixels of one
    // symbol at its bound, the square of maxSymbolSide.
    static double maxPatternPixels();
    // DASH_WORK_TILE_SIDES tile sides.
    static double maxDashWork();

    // The value, bounded; a value that is not a number draws nothing.
    static float strokeWidth(float width);
    static float radius(float radius);
    static float haloWidth(float width, float fontSize);
};

} // namespace MapRenderTheme
