// What the theme's paints keep once they have drawn: their rasterisers' cells go back
// after each call of the rasterer. This program replaces the global allocation
// functions to count the live heap, so it holds nothing else.
#include "canvas/AGGBitmap.h"
#include "canvas/AGGPaint.h"
#include "core/MapSettings.h"
#include "renderer/CanvasRasterer.h"
#include "renderer/ShapePaintContainer.h"
#include "renderer/WayContainer.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace {

std::atomic<long long> g_liveBytes{0};
// The most g_liveBytes reached since it was last set.
std::atomic<long long> g_peakBytes{0};

void* allocate(std::size_t size)
{
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    const long long live = g_liveBytes += static_cast<long long>(malloc_usable_size(memory));
    long long peak = g_peakBytes;
    while (live > peak && !g_peakBytes.compare_exchange_weak(peak, live)) {
    }
    return memory;
}

void release(void* memory) noexcept
{
    if (memory != nullptr) {
        g_liveBytes -= static_cast<long long>(malloc_usable_size(memory));
        std::free(memory);
    }
}

} // namespace

void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void operator delete(void* memory) noexcept
{
    release(memory);
}
void operator delete[](void* memory) noexcept
{
    release(memory);
}
void operator delete(void* memory, std::size_t) noexcept
{
    release(memory);
}
void operator delete[](void* memory, std::size_t) noexcept
{
    release(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept
{
    release(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept
{
    release(memory);
}

using namespace MapGenerator;
using MapRenderTheme::RenderDefs;

namespace {

// What a paint may keep once it has given its memory back: its few fixed buffers. A paint
// that has drawn holds at least 66 KiB of rasteriser cells, and its strokers the vertices
// of the longest path it stroked.
constexpr long long kKeptPerPaint = 16 * 1024;

// A line across the tile as wide as a theme may ask, with dashes a few pixels apart
// whose round caps do not close the gaps: megabytes of rasteriser cells.
void wideDashes(AGGPaint& paint)
{
    paint.setColor(static_cast<int>(0x4488CCFFu));
    paint.setStyle(RenderDefs::Style::STROKE);
    paint.setStrokeCap(RenderDefs::Cap::ROUND);
    paint.setStrokeWidth(1448.0f);
    paint.setDashPathEffect({0.6f, 5.0f});
}

std::shared_ptr<ShapePaintContainer> way(std::vector<MapCore::Point> points, AGGPaint& paint)
{
    return std::make_shared<ShapePaintContainer>(
        std::make_shared<WayContainer>(std::vector<std::vector<MapCore::Point>>{std::move(points)}), &paint);
}

} // namespace

TEST(PaintScratch, AReleasedSurfaceHoldsNoCellsOfItsLargestDrawing)
{
    MapCore::MapSettings::setScaleFactor(1.0f);
    auto tile = std::make_shared<AGGBitmap>(256, 256, 4);
    AGGPaint paint;
    wideDashes(paint);
    paint.setCanvasShader(tile);
    Agg2D& g = paint.m_agg2d;
    g.resetPath();
    g.moveTo(-300, 40);
    g.lineTo(600, 200);
    const long long before = g_liveBytes;
    g.drawPath(Agg2D::StrokeOnly);
    ASSERT_GT(g.dashesDrawn(), 100u);
    EXPECT_GT(g_liveBytes - before, 1024 * 1024);

    g.releaseScratch();
    EXPECT_LE(g_liveBytes - before, kKeptPerPaint);
    // It draws as before.
    g.moveTo(-300, 40);
    g.lineTo(600, 200);
    g.drawPath(Agg2D::StrokeOnly);
    EXPECT_GT(g.dashesDrawn(), 100u);
}

// Two hundred paints draw a line each and one draws wide dashes, each on its own level as
// the instructions of a theme do on a tile.
TEST(PaintScratch, ATilesPaintsKeepNoRasteriserMemory)
{
    MapCore::MapSettings::setScaleFactor(1.0f);
    auto tile = std::make_shared<AGGBitmap>(256, 256, 4);
    CanvasRasterer rasterer;
    rasterer.setCanvasBitmap(tile);
    const int paintCount = 200;
    std::vector<std::unique_ptr<AGGPaint>> paints;
    CanvasRasterer::LayerLists lists(
        1, std::vector<std::vector<std::shared_ptr<ShapePaintContainer>>>(static_cast<std::size_t>(paintCount) + 1));
    for (int i = 0; i < paintCount; ++i) {
        paints.push_back(std::make_unique<AGGPaint>());
        AGGPaint& paint = *paints.back();
        paint.setColor(static_cast<int>(0x000000FFu));
        paint.setStyle(RenderDefs::Style::STROKE);
        paint.setStrokeWidth(2.0f);
        lists[0][static_cast<std::size_t>(i)].push_back(way({{0.0, i + 0.5}, {256.0, 255.5 - i}}, paint));
    }
    paints.push_back(std::make_unique<AGGPaint>());
    wideDashes(*paints.back());
    lists[0][static_cast<std::size_t>(paintCount)].push_back(way({{-300, 40}, {600, 200}}, *paints.back()));

    const long long before = g_liveBytes;
    g_peakBytes = before;
    rasterer.drawWays(lists);
    EXPECT_GT(paints.back()->m_agg2d.dashesDrawn(), 100u);
    EXPECT_LE(g_liveBytes - before, (paintCount + 1) * kKeptPerPaint);
    // While the tile is drawn, the paints of one level at a time hold cells: at most
    // those of the wide dashes (some 2 MiB).
    EXPECT_LE(g_peakBytes - before, (paintCount + 1) * kKeptPerPaint + 4 * 1024 * 1024);
}

// A way of thirty thousand points leaves megabytes of vertices in the strokers and the
// dash generator, plain or dashed, which are given back with the cells.
TEST(PaintScratch, TheVerticesOfALongWayAreGivenBackToo)
{
    MapCore::MapSettings::setScaleFactor(1.0f);
    auto tile = std::make_shared<AGGBitmap>(256, 256, 4);
    for (const bool dashed : {false, true}) {
        SCOPED_TRACE(dashed ? "dashed" : "plain");
        const auto strokeWay = [&](AGGPaint& paint) {
            paint.setColor(static_cast<int>(0x000000FFu));
            paint.setStyle(RenderDefs::Style::STROKE);
            paint.setStrokeWidth(2.0f);
            if (dashed) {
                paint.setDashPathEffect({4.0f, 4.0f});
            }
            paint.setCanvasShader(tile);
            Agg2D& g = paint.m_agg2d;
            // Turned a little, so that the surface hands the whole way to its strokers.
            g.rotate(0.01);
            g.resetPath();
            g.moveTo(0, 0);
            for (int i = 1; i < 30000; ++i) {
                g.lineTo((i * 7) % 256, i % 2 == 0 ? 120.0 : 124.0);
            }
            g.drawPath(Agg2D::StrokeOnly);
        };
        // By another paint first: the cell sort keeps a buffer per thread, as large as the
        // most cells it sorted, which no paint holds.
        {
            AGGPaint warm;
            strokeWay(warm);
        }
        AGGPaint paint;
        const long long before = g_liveBytes;
        strokeWay(paint);
        EXPECT_GT(g_liveBytes - before, 1024 * 1024);
        paint.m_agg2d.releaseScratch();
        EXPECT_LE(g_liveBytes - before, kKeptPerPaint);
    }
}
