/*
 * Keeps the test view's size in two places, the atomics read through getWidth and getHeight and
 * the base view's viewWidth and viewHeight, and sets both together. It also builds engine parts by
 * hand without starting threads. The tile parts build on the view parts, so createTileParts calls
 * createViewParts first.
 */
#include "mapview/support/TestMapView.h"

#include "mapview/FileSystemTileCache.h"
#include "mapview/FrameBuffer.h"
#include "mapview/InMemoryTileCache.h"
#include "mapview/JobQueue.h"
#include "mapview/MapViewPosition.h"
#include "mapview/MapViewProjection.h"
#include "mapview/MapZoomControls.h"

namespace MapGeneratorTest {

TestMapView::TestMapView(int initialWidth, int initialHeight) : width(initialWidth), height(initialHeight)
{
    viewWidth = initialWidth;
    viewHeight = initialHeight;
}

TestMapView::~TestMapView()
{
    // destroy() runs here while the overrides are still TestMapView's, since the engine's threads
    // call them until they stop.
    destroy();
}

void TestMapView::setSize(int newWidth, int newHeight)
{
    width = newWidth;
    height = newHeight;
    viewWidth = newWidth;
    viewHeight = newHeight;
}

void TestMapView::redraw()
{
    ++redrawCalls;
    // Counts before delegating, so a redraw shows in redrawCount even if the base call returns
    // early.
    MapView::redraw();
}

void TestMapView::createViewParts()
{
    mapViewPosition = std::make_shared<MapGenerator::MapViewPosition>(this);
    mapZoomControls = std::make_shared<MapGenerator::MapZoomControls>(this);
    mapViewProjection = std::make_shared<MapGenerator::MapViewProjection>(this);
}

void TestMapView::createTileParts(int diskCacheId)
{
    createViewParts();
    jobQueue = std::make_shared<MapGenerator::JobQueue>(this);
    frameBuffer = std::make_shared<MapGenerator::FrameBuffer>(this);
    // Sized right after creation so that the buffer matches the view's current size before any
    // tile is drawn into it.
    frameBuffer->onSizeChanged();
    inMemoryTileCache = std::make_shared<MapGenerator::InMemoryTileCache>(4);
    fileSystemTileCache = std::make_shared<MapGenerator::FileSystemTileCache>(4, diskCacheId);
}

} // namespace MapGeneratorTest
