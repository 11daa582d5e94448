#pragma once

#include "mapview/MapView.h"

#include <atomic>

namespace MapGeneratorTest {

// A map view of a fixed size that counts its repaint requests and redraws. The size
// is also stored where engine threads read it, as a real view does on resize.
class TestMapView : public MapGenerator::MapView {
public:
    TestMapView(int width = 256, int height = 256);
    // Stops the engine while this view is whole: its threads call the overrides below.
    ~TestMapView() override;

    int getWidth() override { return width.load(); }
    int getHeight() override { return height.load(); }
    void postInvalidate() override { ++repaintRequests; }
    void wayPointClicked(std::shared_ptr<MapTrack::TrackWayPoint>) override {}
    void wayPointMoved(std::shared_ptr<MapTrack::TrackWayPoint>) override {}
    void trackPointAdded(std::shared_ptr<MapTrack::TrackPoint>) override {}
    // Counts, then does what the view does.
    void redraw() override;

    void setSize(int newWidth, int newHeight);
    // The position, projection and zoom controls of a fresh engine, without threads.
    void createViewParts();
    // The view parts with the job queue, the frame buffer at the view's size and both
    // tile caches (four tiles each, the disk cache in the folder of the given id) that a
    // tile worker draws into, without threads.
    void createTileParts(int diskCacheId);

    int repaintCount() const { return repaintRequests.load(); }
    int redrawCount() const { return redrawCalls.load(); }

private:
    std::atomic<int> width;
    std::atomic<int> height;
    std::atomic<int> repaintRequests{0};
    std::atomic<int> redrawCalls{0};
};

} // namespace MapGeneratorTest
