#include "canvas/AGGPaint.h"
#include "core/CoreMutexLocker.h"
#include "core/GeoPoint.h"
#include "mapview/ListOverlay.h"
#include "mapview/MapViewPosition.h"
#include "mapview/OverlayController.h"
#include "mapview/PolygonalChain.h"
#include "mapview/Polyline.h"
#include "mapview/support/CoreApplication.h"
#include "mapview/support/TestMapView.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

const int POINTS = 1000000;

// A wandering track of one point a second, some 1400 km long: at zoom 14 the view
// shows a small part of it.
std::vector<MapCore::GeoPoint> trackPoints()
{
    std::vector<MapCore::GeoPoint> points;
    points.reserve(POINTS);
    for (int i = 0; i < POINTS; ++i) {
        points.emplace_back(46.5 + 0.00001 * i + 0.001 * std::sin(i * 0.001),
                            8.0 + 0.00001 * i + 0.001 * std::cos(i * 0.0007));
    }
    return points;
}

// The same number of points walking loops inside the middle of a full-HD view at zoom
// 14 on (51.5, 13.0), a metre or two apart: all of it on screen at zoom 13 and 14.
std::vector<MapCore::GeoPoint> onScreenTrackPoints()
{
    std::vector<MapCore::GeoPoint> points;
    points.reserve(POINTS);
    for (int i = 0; i < POINTS; ++i) {
        points.emplace_back(51.5 + 0.024 * std::sin(i * 0.0005), 13.0 + 0.075 * std::sin(i * 0.00037 + 0.3));
    }
    return points;
}

// A full-HD view at zoom 14 on the middle of the track, with the track as the one overlay.
struct Scene {
    explicit Scene(const std::vector<MapCore::GeoPoint>& points = trackPoints())
    {
        MapGeneratorTest::ensureCoreApplication();
        view.createViewParts();
        view.overlays.clear();
        view.mapViewPosition->setCenterInternal(MapCore::GeoPoint(51.5, 13.0));
        view.mapViewPosition->setZoomLevelInternal(14);
        auto paint = std::make_shared<MapGenerator::AGGPaint>();
        paint->setColor(static_cast<int>(0x0000FFFFu));
        paint->setStyle(MapRenderTheme::RenderDefs::Style::STROKE);
        paint->setStrokeWidth(4.0f);
        chain = std::make_shared<MapGenerator::PolygonalChain>(points);
        auto overlay = std::make_shared<MapGenerator::ListOverlay>();
        overlay->items.push_back(std::make_shared<MapGenerator::Polyline>(chain, paint));
        view.overlays.push_back(overlay);
        controller = std::make_unique<MapGenerator::OverlayController>(&view);
        controller->checkSize();
    }

    void redraw()
    {
        controller->redrawNeeded = true;
        controller->checkRedraw();
    }

    MapGeneratorTest::TestMapView view{1920, 1080};
    std::shared_ptr<MapGenerator::PolygonalChain> chain;
    std::unique_ptr<MapGenerator::OverlayController> controller;
};

// The common case: the map was panned, the track's projection at this zoom is reused.
void BM_RedrawMillionPointTrackZoom14(benchmark::State& state)
{
    Scene scene;
    scene.redraw(); // projects once
    for (auto _ : state) {
        scene.redraw();
    }
    state.SetItemsProcessed(state.iterations() * POINTS);
}
BENCHMARK(BM_RedrawMillionPointTrackZoom14)->Unit(benchmark::kMillisecond);

// After a zoom step or an edit: the whole track is projected and thinned again.
void BM_RedrawMillionPointTrackZoom14Reprojected(benchmark::State& state)
{
    Scene scene;
    for (auto _ : state) {
        {
            MapCore::CoreMutexLocker locker(scene.chain->mutex);
            scene.chain->invalidated = true;
        }
        scene.redraw();
    }
    state.SetItemsProcessed(state.iterations() * POINTS);
}
BENCHMARK(BM_RedrawMillionPointTrackZoom14Reprojected)->Unit(benchmark::kMillisecond);

// A zoom step between 14 and 13 with the whole track on screen: every point is
// projected anew and most segments are drawn.
void BM_ZoomStepMillionPointTrackOnScreen(benchmark::State& state)
{
    Scene scene(onScreenTrackPoints());
    uint8_t zoom = 14;
    for (auto _ : state) {
        zoom = zoom == 14 ? 13 : 14;
        scene.view.mapViewPosition->setZoomLevelInternal(zoom);
        scene.redraw();
    }
    state.SetItemsProcessed(state.iterations() * POINTS);
}
BENCHMARK(BM_ZoomStepMillionPointTrackOnScreen)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
