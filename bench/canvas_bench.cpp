// One synthetic 256-pixel map tile (areas with outlines, ways with casings) drawn
// through the drawing surface and the same scene drawn with AGG's renderers directly.
// Target: the surface within 1.2 times plain AGG.
//
// One straight line across a 256-pixel tile, of 600 to 6,000,000 pixels, dashed with the
// finest pattern a theme may give (0.005, 0.005): its cost follows the 256 pixels the
// tile shows, not the line's length.

#include "canvas/Agg2D.h"
#include "canvas/AggCellSort.h"
#include "canvas/AggPixelBlend.h"

#include <agg_conv_stroke.h>
#include <agg_path_storage.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_scanline_u.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Side of the square tile in pixels; buffers hold kTile * kTile * 4 bytes, one byte per channel,
// and rows are kTile * 4 bytes apart.
constexpr unsigned kTile = 256;

// One polyline: xy holds x and y alternately, so a shape of n points has 2n values; fill and line
// are its two colours and width its stroke width in pixels, used as Scene's members describe.
struct Shape {
    std::vector<double> xy;
    agg::rgba8 fill;
    agg::rgba8 line;
    double width;
};

struct Scene {
    std::vector<Shape> areas; // filled, with a thin outline
    std::vector<Shape> ways;  // casing (line colour, width + 2) under a core (fill colour, width)
};

// Deterministic pseudo-random numbers, so every run draws the same tile.
class Lcg {
public:
    explicit Lcg(std::uint32_t seed)
        : m_state(seed)
    {
    }
    // Returns a value in [lo, hi): the state steps with 32-bit unsigned wrap-around, and its top
    // 24 bits over 2^24 give a fraction below 1; a fraction of 0.5 with lo 5 and hi 12 gives 8.5.
    double next(double lo, double hi)
    {
        m_state = m_state * 1664525u + 1013904223u;
        return lo + (hi - lo) * double(m_state >> 8) / double(1u << 24);
    }

private:
    std::uint32_t m_state;
};

// Built once on the first call and shared by both tile benchmarks, so they draw identical shapes;
// the fixed seed makes the set the same on every run.
const Scene& scene()
{
    static const Scene s = [] {
        Scene sc;
        Lcg rnd(20131020u);
        for (int i = 0; i < 30; ++i) {
            Shape a;
            const double cx = rnd.next(-20, kTile + 20);
            const double cy = rnd.next(-20, kTile + 20);
            const double r = rnd.next(10, 60);
            // 5 to 11 corners, since next stays below its upper bound; each corner sits at radius
            // r scaled by 0.6 to 1.0, giving irregular polygons.
            const int n = int(rnd.next(5, 12));
            for (int k = 0; k < n; ++k) {
                const double angle = 6.283185307 * k / n;
                const double rr = r * rnd.next(0.6, 1.0);
                a.xy.push_back(cx + rr * std::cos(angle));
                a.xy.push_back(cy + rr * std::sin(angle));
            }
            a.fill = agg::rgba8(unsigned(rnd.next(150, 255)), unsigned(rnd.next(150, 255)),
                                unsigned(rnd.next(150, 255)), 255);
            a.line = agg::rgba8(90, 90, 90, 255);
            a.width = 1.0;
            sc.areas.push_back(a);
        }
        // Each way is a random walk of 5 to 19 points, its heading turning by up to half a radian
        // and advancing 8 to 30 pixels per point.
        for (int i = 0; i < 70; ++i) {
            Shape w;
            double x = rnd.next(-30, kTile + 30);
            double y = rnd.next(-30, kTile + 30);
            double heading = rnd.next(0, 6.283185307);
            const int n = int(rnd.next(5, 20));
            for (int k = 0; k < n; ++k) {
                w.xy.push_back(x);
                w.xy.push_back(y);
                heading += rnd.next(-0.5, 0.5);
                const double step = rnd.next(8, 30);
                x += step * std::cos(heading);
                y += step * std::sin(heading);
            }
            w.fill = agg::rgba8(255, unsigned(rnd.next(200, 255)), unsigned(rnd.next(100, 255)), 255);
            w.line = agg::rgba8(120, 100, 80, 255);
            w.width = rnd.next(2, 8);
            sc.ways.push_back(w);
        }
        return sc;
    }();
    return s;
}

// Needs at least one point in s.xy, and every shape of scene() has five or more. The path is reset
// first so the previous shape's vertices are not drawn again.
void buildPath(Agg2D& gr, const Shape& s, bool closed)
{
    gr.resetPath();
    gr.moveTo(s.xy[0], s.xy[1]);
    for (std::size_t i = 2; i < s.xy.size(); i += 2) {
        gr.lineTo(s.xy[i], s.xy[i + 1]);
    }
    if (closed) {
        gr.closePolygon();
    }
}

// Clearing first makes each call draw the whole tile from scratch. Ways go after areas so they lie
// on top; each casing is stroked 2 pixels wider before its core, leaving a 1-pixel rim of the line
// colour on each side (width 4 gives a casing of 6).
void drawSurface(Agg2D& gr)
{
    gr.clearAll(242, 239, 233, 255);
    for (const Shape& a : scene().areas) {
        buildPath(gr, a, true);
        gr.fillColor(a.fill);
        gr.lineColor(a.line);
        gr.lineWidth(a.width);
        gr.drawPath(Agg2D::FillAndStroke);
    }
    for (const Shape& w : scene().ways) {
        buildPath(gr, w, false);
        gr.lineColor(w.line);
        gr.lineWidth(w.width + 2);
        gr.drawPath(Agg2D::StrokeOnly);
        gr.lineColor(w.fill);
        gr.lineWidth(w.width);
        gr.drawPath(Agg2D::StrokeOnly);
    }
}

void BM_TileThroughAgg2D(benchmark::State& state)
{
    std::vector<std::uint8_t> pixels(kTile * kTile * 4);
    Agg2D gr;
    gr.attach(pixels.data(), kTile, kTile, int(kTile * 4));
    for (auto _ : state) {
        drawSurface(gr);
        // DoNotOptimize and ClobberMemory keep the compiler from dropping the pixel writes as
        // unused.
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TileThroughAgg2D)->Unit(benchmark::kMicrosecond);

void BM_TileThroughPlainAgg(benchmark::State& state)
{
    typedef agg::pixfmt_alpha_blend_rgba<agg::blender_rgba<agg::rgba8, agg::order_bgra>, agg::rendering_buffer>
        PixFormat;
    typedef agg::renderer_base<PixFormat> RendererBase;
    typedef agg::renderer_scanline_aa_solid<RendererBase> RendererSolid;

    std::vector<std::uint8_t> pixels(kTile * kTile * 4);
    agg::rendering_buffer rbuf(pixels.data(), kTile, kTile, int(kTile * 4));
    PixFormat pixf(rbuf);
    RendererBase renBase(pixf);
    RendererSolid ren(renBase);
    agg::rasterizer_scanline_aa<> ras;
    agg::scanline_u8 sl;
    agg::path_storage path;
    agg::conv_stroke<agg::path_storage> stroke(path);
    // Caps, joins and the clip box at the tile's edges are set once, outside the timed loop.
    stroke.line_cap(agg::round_cap);
    stroke.line_join(agg::round_join);
    ras.clip_box(0, 0, kTile, kTile);

    // Rebuilds the shared path storage; stroke wraps that same storage, so the rebuilt path is
    // what both the fill pass and the stroke passes read.
    auto build = [&](const Shape& s, bool closed) {
        path.remove_all();
        path.move_to(s.xy[0], s.xy[1]);
        for (std::size_t i = 2; i < s.xy.size(); i += 2) {
            path.line_to(s.xy[i], s.xy[i + 1]);
        }
        if (closed) {
            path.close_polygon();
        }
    };
    for (auto _ : state) {
        renBase.clear(agg::rgba8(242, 239, 233, 255));
        for (const Shape& a : scene().areas) {
            build(a, true);
            // The rasterizer is reset before each pass, else the cells of the previous pass would
            // be drawn again in the next colour.
            ras.reset();
            ras.add_path(path);
            ren.color(a.fill);
            agg::render_scanlines(ras, sl, ren);
            ras.reset();
            stroke.width(a.width);
            ras.add_path(stroke);
            ren.color(a.line);
            agg::render_scanlines(ras, sl, ren);
        }
        for (const Shape& w : scene().ways) {
            build(w, false);
            ras.reset();
            stroke.width(w.width + 2);
            ras.add_path(stroke);
            ren.color(w.line);
            agg::render_scanlines(ras, sl, ren);
            ras.reset();
            stroke.width(w.width);
            ras.add_path(stroke);
            ren.color(w.fill);
            agg::render_scanlines(ras, sl, ren);
        }
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TileThroughPlainAgg)->Unit(benchmark::kMicrosecond);

// A dashed line across the tile, of the given length in pixels, with the given pattern
// in hundredths of a pixel: the dashes are made only where they reach the tile, and a
// pattern finer than a pixel is drawn as the line it looks like.
void BM_LongDashedLine(benchmark::State& state)
{
    // range(0) is the length in pixels and range(1) the dash and the gap in hundredths of a pixel:
    // 100 gives 1-pixel dashes, 1 gives 0.01.
    const double length = double(state.range(0));
    const float part = float(state.range(1)) / 100.0f;
    std::vector<std::uint8_t> pixels(kTile * kTile * 4);
    Agg2D gr;
    gr.attach(pixels.data(), kTile, kTile, int(kTile * 4));
    gr.lineColor(60, 60, 60, 255);
    gr.lineWidth(2);
    gr.setDashes({part, part});
    for (auto _ : state) {
        gr.clearAll(242, 239, 233, 255);
        // Centred on the tile: length 600 runs from x = -172 to 428 while y goes from 100 to 140,
        // so much of the line lies outside.
        gr.line(kTile / 2 - length / 2, 100, kTile / 2 + length / 2, 140);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    // Reported once, after the loop, from the surface's own count of drawn dashes.
    state.counters["dashes"] = double(gr.dashesDrawn());
}
BENCHMARK(BM_LongDashedLine)
    ->Args({600, 100})
    ->Args({60000, 100})
    ->Args({6000000, 100})
    ->Args({60000, 1})
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
