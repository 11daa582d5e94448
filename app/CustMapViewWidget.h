#pragma once

#include "app/LocationQueryItem.h"
#include "core/GeoPoint.h"
#include "mapview/MapView.h"

#include <QByteArray>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <atomic>
#include <memory>
#include <vector>

class QHttpDownloader;
class QLabel;
class QMenu;
class QProgressDialog;

namespace MapTrack {
class TrackManager;
class TrackWayPoint;
class TrackPoint;
} // namespace MapTrack

// The map on the screen: a Qt widget that is at the same time the engine's view
// controller. It gives the engine its size and a repaint request that any thread may
// call, paints the engine's pictures, turns pointer, wheel, key and touch input into
// map operations, writes the pointer position into the status bar and runs its own
// online requests (place search, "What is here?", update check) over one downloader.
class CustMapViewWidget : public QWidget, public MapGenerator::MapView {
    Q_OBJECT

public:
    enum RequestKind { None = 0, ReverseGeocoding = 1, PlaceSearch = 2, UpdateCheck = 3 };
    // The largest reply of the place-search service or the update site that is read.
    static constexpr qint64 MAX_SERVICE_REPLY_BYTES = 2 * 1024 * 1024;

    explicit CustMapViewWidget(QWidget* parent = nullptr);
    ~CustMapViewWidget() override;

    // --- The view controller's platform side ---
    int getWidth() override;
    int getHeight() override;
    // Any thread: only emits sig_requestPaint, which reaches the GUI thread queued.
    void postInvalidate() override;
    void startTrackEditingMode(std::shared_ptr<MapGenerator::AGGBitmap> waypointBitmap) override;
    void stopTrackEditingMode() override;
    void wayPointClicked(std::shared_ptr<MapTrack::TrackWayPoint> waypoint) override;
    void wayPointMoved(std::shared_ptr<MapTrack::TrackWayPoint> waypoint) override;
    void trackPointAdded(std::shared_ptr<MapTrack::TrackPoint> trackPoint) override;
    // Passed on as sig_tileDownloadsFailed.
    void tileDownloadsFailed(int failedCount, int httpStatus) override;

    // Writes zoom level and position under the pixel into the status label; a negative
    // coordinate stands for the widget centre. The pixel is kept: the status follows
    // every later change of the view for it, until the pointer leaves the map.
    void updateMouseStatusInfo(double x, double y);
    // Redraws, and has the status follow the new position or zoom (any thread).
    void redraw() override;
    void createProgessDialog(const QString& title, const QString& label);
    void searchForLocation(const QString& text, bool limitToView);
    void checkForAppUpdates(int buildNumber);

    // The context menu for the last press position, with the widget as parent; the
    // right button shows it through the modal seam.
    std::unique_ptr<QMenu> createContextMenu();

    // The track manager made with the view and installed in it.
    std::shared_ptr<MapTrack::TrackManager> getTrackManager() const { return m_trackManager; }

    RequestKind pendingRequest() const { return m_requestKind; }
    bool isTrackEditing() const { return m_trackEditingMode != 0; }
    QHttpDownloader* downloader() const { return m_downloader; }
    QProgressDialog* progressDialog() const { return m_progressDialog; }
    float pinchScale() const { return m_pinchScale; }
    bool isPinchActive() const { return m_pinchActive; }

    // The main window's status-bar label; not owned.
    QLabel* statusLabel = nullptr;

signals:
    void sig_requestPaint();
    void sig_locationSearchQueryFinished(std::vector<std::shared_ptr<MapAddons::LocationQueryItem>> items);
    void sig_addWaypoint(double lat, double lng);
    void sig_addTrackpoint(double lat, double lng);
    // The click that added the point at (lat, lng) turned out to be the first half of a
    // double click: the point is to go again.
    void sig_takeBackTrackpoint(double lat, double lng);
    void sig_editWaypoint(std::shared_ptr<MapTrack::TrackWayPoint> wp);
    void sig_addWhatIsHereResultAsWaypoint(MapAddons::LocationQueryItem locationItem);
    // Online tiles of the open source could not be loaded: how many so far, and what the
    // server answered to the last one (0: no answer).
    void sig_tileDownloadsFailed(int failedCount, int httpStatus);
    // Any thread: the status is to follow a redraw; reaches the GUI thread queued.
    void sig_statusRefreshNeeded();

public slots:
    void slot_requestPaint();
    void downloadFinished();
    void downloadFailed();
    void downloadProgress(float progress);
    void progressDialogCanceled();
    void hideProgressDialog();
    void slot_whatIsHereQuery();
    void slot_getGeoForMousePositionLocation();
    void slot_centerHere();
    void slot_addWaypoint();
    void slot_openAsOSMPermalink();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

    // Replies of the three online requests, the body as received.
    virtual void handlePlaceSearchReply(const QByteArray& body);
    virtual void handleReverseGeocodingReply(const QByteArray& body);
    virtual void handleUpdateReply(const QByteArray& body);

private:
    void startRequest(RequestKind kind, const QString& url, const QString& title, const QString& label);
    void endPinch();
    void refreshStatus();
    MapCore::GeoPoint geoPointAt(int x, int y) const;
    // The pointer has left the drag distance around the left press: the press pans.
    bool leftDragDistance(int x, int y) const;

    RequestKind m_requestKind = None;
    int m_trackEditingMode = 0;
    bool m_shiftHeld = false;
    QHttpDownloader* m_downloader = nullptr;
    QProgressDialog* m_progressDialog = nullptr;
    int m_pressX = 0;
    int m_pressY = 0;
    // State of one left press and of the clicks before a double click.
    bool m_leftPressed = false;
    QPoint m_leftPressPosition;
    bool m_pressPans = false;
    bool m_releaseEndsDoubleClick = false;
    bool m_lastClickAddedPoint = false;
    MapCore::GeoPoint m_lastClickPoint;
    int m_runningBuildNumber = -1;
    // The pixel the status describes (negative: the centre) and whether a refresh for a
    // view change is already on its way to the GUI thread.
    double m_statusX = -1.0;
    double m_statusY = -1.0;
    std::atomic<bool> m_statusRefreshPending{false};
    bool m_pinchActive = false;
    float m_lastPinchRatio = 1.0f;
    float m_pinchScale = 1.0f;
    std::shared_ptr<MapTrack::TrackManager> m_trackManager;
};
