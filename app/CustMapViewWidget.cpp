/*
 * Shows the map engine's view in a Qt widget and connects it to the user and to online services.
 * The engine draws on its own threads and asks for repaints and status refreshes through signals,
 * which Qt delivers on this widget's thread. paintEvent composes the map, scaled about the centre
 * while a two-finger pinch lasts. Mouse, wheel, key and touch events become engine moves and
 * zooms; in track editing mode they also become track points and waypoint edits, sent out as
 * signals. Only one online request runs at a time: m_requestKind picks the handler for its reply,
 * and m_pressX/m_pressY tell the context-menu actions which spot was meant.
 */
#include "app/CustMapViewWidget.h"

#include "app/CGlobalSettings.h"
#include "app/LocationQueryProcessor.h"
#include "app/ModalDialogs.h"
#include "canvas/AGGBitmap.h"
#include "canvas/AGGPaint.h"
#include "canvas/QtImageProcessor.h"
#include "canvas/QtSVGProcessor.h"
#include "canvas/SimpleImageScaler.h"
#include "canvas/StandardFontProvider.h"
#include "core/BoundingBox.h"
#include "core/CoreMutexLocker.h"
#include "core/GeoPoint.h"
#include "core/GpsTrack.h"
#include "core/MapSettings.h"
#include "core/TrackWayPoint.h"
#include "mapview/MapMover.h"
#include "mapview/MapViewPosition.h"
#include "mapview/OverlayItem.h"
#include "mapview/QHttpDownloader.h"
#include "mapview/TouchEventHandler.h"
#include "trackreader/TrackManager.h"

#include <QApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPoint>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QTextStream>
#include <QTouchEvent>
#include <QTransform>
#include <QUrl>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using MapCore::CoreMutexLocker;

namespace {

// Degrees as plain decimals, never in e-notation: eleven significant digits away from
// the zero lines, at most ten decimals near them, without trailing zeros.
QString degreesText(double value)
{
    const double magnitude = std::abs(value);
    // integerDigits counts the digits before the point. 48.2 gives floor(log10 48.2) + 1 = 2, so 9
    // decimals; 180 gives 3, so 8 decimals; values below 1 count as 1, so 10 decimals. Very large
    // values reach 0 decimals.
    const int integerDigits = magnitude >= 1.0 ? static_cast<int>(std::floor(std::log10(magnitude))) + 1 : 1;
    QString text = QString::number(value, 'f', std::clamp(11 - integerDigits, 0, 10));
    // Zeros are stripped only after a decimal point, so 120 keeps its zero. 0.5 prints as
    // "0.5000000000" and becomes "0.5".
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0'))) {
            text.chop(1);
        }
        if (text.endsWith(QLatin1Char('.'))) {
            text.chop(1);
        }
    }
    // A tiny negative value such as -1e-12 prints as "-0.0000000000", is stripped to "-0", and is
    // shown as "0".
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

QString numberText(double value)
{
    // Uses QTextStream's default notation and precision, so unlike degreesText it may produce
    // e-notation. This text goes into service addresses and into the coordinates box.
    QString text;
    QTextStream stream(&text);
    stream << value;
    return text;
}

} // namespace

CustMapViewWidget::CustMapViewWidget(QWidget* parent) : QWidget(parent), MapGenerator::MapView(parent)
{
    // The settings are made and read first, because the font provider below takes its fonts folder
    // from the engine settings that loading fills.
    CGlobalSettings::getInstance();

    // These processors are static members of the canvas classes, so every widget built replaces
    // them for all bitmaps and paints.
    MapGenerator::AGGBitmap::m_imageScaler = std::make_shared<SimpleImageScaler>(SimpleImageScaler::BILINEAR);
    MapGenerator::AGGBitmap::m_pngProcessor = std::make_shared<QtImageProcessor>();
    MapGenerator::AGGBitmap::m_jpgProcessor = std::make_shared<QtImageProcessor>();
    MapGenerator::AGGBitmap::m_svgProcessor = std::make_shared<QtSVGProcessor>();
    MapGenerator::AGGPaint::m_fontProvider =
        std::make_shared<StandardFontProvider>(MapCore::MapSettings::getInstance()->fontsDir.c_str());

    // The track manager is handed to the engine view through setTrackManager. This widget keeps
    // its own pointer so it can redraw a waypoint while it is dragged.
    m_trackManager = std::make_shared<MapTrack::TrackManager>(this);
    setTrackManager(m_trackManager);

    // A child of this widget, which the destructor deletes explicitly before the engine stops.
    m_downloader = new QHttpDownloader(this);
    // Place names and the update file are small; nothing larger is held in memory.
    m_downloader->setMaxBodySize(MAX_SERVICE_REPLY_BYTES);
    connect(m_downloader, &QHttpDownloader::downloadFailed, this, &CustMapViewWidget::downloadFailed);
    connect(m_downloader, &QHttpDownloader::downloadFinished, this, &CustMapViewWidget::downloadFinished);
    connect(m_downloader, qOverload<float>(&QHttpDownloader::downloadProgress), this,
            &CustMapViewWidget::downloadProgress);

    setFocusPolicy(Qt::StrongFocus);
    // AutoConnection: when the signal is emitted on this widget's thread, slot_requestPaint runs
    // at once; when it is emitted from an engine thread, the call is queued to this thread.
    connect(this, &CustMapViewWidget::sig_requestPaint, this, &CustMapViewWidget::slot_requestPaint,
            Qt::AutoConnection);
    // A queued signal, not a queued call of a member function: such a call is recorded on
    // the redrawing thread and read on this one, handed over by Qt's event queue alone,
    // which a race checker cannot see into. The connection's record is made here.
    connect(this, &CustMapViewWidget::sig_statusRefreshNeeded, this, &CustMapViewWidget::refreshStatus,
            Qt::QueuedConnection);
    // Mouse tracking delivers moves without a button held, so the status line follows the pointer.
    setAttribute(Qt::WA_MouseTracking);
    setAttribute(Qt::WA_AcceptTouchEvents);
    grabGesture(Qt::PinchGesture);
    setAttribute(Qt::WA_InputMethodEnabled);
    setFocusPolicy(Qt::WheelFocus);
    setAttribute(Qt::WA_StaticContents);
}

CustMapViewWidget::~CustMapViewWidget()
{
    // Deleting the downloader ends its connections, so no reply reaches the handlers during the
    // rest of the teardown.
    delete m_downloader;
    m_downloader = nullptr;
    // The engine threads call postInvalidate, getWidth and getHeight of this object:
    // they must be joined while it is still whole, not by the base destructor.
    MapGenerator::MapView::destroy();
}

int CustMapViewWidget::getWidth()
{
    // Per the destructor's note, engine threads call this as well; it only reads the widget's
    // size.
    return width();
}

int CustMapViewWidget::getHeight()
{
    return height();
}

void CustMapViewWidget::postInvalidate()
{
    // The engine's request for a repaint may come from any thread; the signal carries it to
    // update() on this widget's thread.
    emit sig_requestPaint();
}

void CustMapViewWidget::startTrackEditingMode(std::shared_ptr<MapGenerator::AGGBitmap> waypointBitmap)
{
    // m_trackEditingMode gates this widget's editing actions: the Add waypoint menu entry, adding
    // a point on a click, dragging waypoints and the waypoint choice after What is here?
    m_trackEditingMode = 1;
    MapGenerator::MapView::startTrackEditingMode(std::move(waypointBitmap));
}

void CustMapViewWidget::stopTrackEditingMode()
{
    // Once cleared, clicks only move the map, and releasing a waypoint shows its information
    // instead of editing it.
    m_trackEditingMode = 0;
    MapGenerator::MapView::stopTrackEditingMode();
}

// The engine reports these three events here; this widget acts on none of them.
void CustMapViewWidget::wayPointClicked(std::shared_ptr<MapTrack::TrackWayPoint> /*waypoint*/) {}

void CustMapViewWidget::wayPointMoved(std::shared_ptr<MapTrack::TrackWayPoint> /*waypoint*/) {}

void CustMapViewWidget::trackPointAdded(std::shared_ptr<MapTrack::TrackPoint> /*trackPoint*/) {}

void CustMapViewWidget::tileDownloadsFailed(int failedCount, int httpStatus)
{
    // Passed on as a signal, with the engine's count of failed tiles and the HTTP status.
    emit sig_tileDownloadsFailed(failedCount, httpStatus);
}

void CustMapViewWidget::slot_requestPaint()
{
    // Many tiles finish in a burst: one paint for all of them, at the event loop's pace.
    update();
}

void CustMapViewWidget::resizeEvent(QResizeEvent* /*event*/)
{
    // The engine learns the new size on every resize; the event itself is not needed.
    onSizeChanged(width(), height());
}

void CustMapViewWidget::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    // Outside a pinch, the engine composes at the widget's size without a transform.
    if (!m_pinchActive) {
        composeMap(painter, width(), height(), nullptr);
        return;
    }
    // The pictures follow the fingers about the centre until the pinch ends in a zoom.
    const double cx = width() / 2.0;
    const double cy = height() / 2.0;
    // Scaling by s about the centre, x' = s·x + cx − cx·s, keeps the centre fixed. With width 800
    // and s = 2, cx is 400, so x = 400 stays at 400 and x = 600 maps to 1200 + 400 − 800 = 800.
    const QTransform pinch(m_pinchScale, 0.0, 0.0, m_pinchScale, cx - cx * m_pinchScale, cy - cy * m_pinchScale);
    composeMap(painter, width(), height(), &pinch);
}

MapCore::GeoPoint CustMapViewWidget::geoPointAt(int x, int y) const
{
    // Requires mapViewPosition; every caller checks it first.
    return mapViewPosition->getGeoPointForPosition(static_cast<float>(x), static_cast<float>(y), false);
}

void CustMapViewWidget::updateMouseStatusInfo(double x, double y)
{
    // The raw position is kept even when negative, so refreshStatus later makes the same choice
    // again.
    m_statusX = x;
    m_statusY = y;
    if (!mapViewPosition) {
        return;
    }
    // A negative coordinate means there is no pointer over the map, so the view's centre is
    // reported instead.
    if (x < 0 || y < 0) {
        x = width() / 2;
        y = height() / 2;
    }
    const MapCore::GeoPoint point =
        mapViewPosition->getGeoPointForPosition(static_cast<float>(x), static_cast<float>(y), false);
    int zoomLevel = 0;
    {
        // The zoom level is read under the view position's mutex, which engine threads also take.
        CoreMutexLocker lock(mapViewPosition->mutex, __FILE__, __LINE__);
        zoomLevel = mapViewPosition->getZoomLevel();
    }
    if (statusLabel) {
        statusLabel->setText(QStringLiteral("Zoom: %1, Lat: %2, Lon: %3")
                                 .arg(zoomLevel)
                                 .arg(degreesText(point.latitude), degreesText(point.longitude)));
    }
}

void CustMapViewWidget::redraw()
{
    MapGenerator::MapView::redraw();
    // Zoom steps, pans and jumps all end here, on whatever thread made them; one status
    // refresh covers a burst of them.
    if (!m_statusRefreshPending.exchange(true)) {
        // exchange sets the flag and returns its old value. Only the first redraw of a burst
        // emits; later redraws find the flag set until refreshStatus clears it on this thread.
        emit sig_statusRefreshNeeded();
    }
}

void CustMapViewWidget::refreshStatus()
{
    // Cleared before the status is read, so a redraw arriving during the refresh queues another
    // one instead of being missed.
    m_statusRefreshPending = false;
    updateMouseStatusInfo(m_statusX, m_statusY);
}

void CustMapViewWidget::leaveEvent(QEvent* event)
{
    // Away from the map the status speaks of its centre.
    m_statusX = -1.0;
    m_statusY = -1.0;
    QWidget::leaveEvent(event);
}

// --- Online requests ---

void CustMapViewWidget::createProgessDialog(const QString& title, const QString& label)
{
    // Only one progress dialog exists; any earlier one is removed first.
    hideProgressDialog();
    m_progressDialog = new QProgressDialog(this);
    m_progressDialog->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowTitleHint |
                                     Qt::CustomizeWindowHint);
    m_progressDialog->setWindowModality(Qt::WindowModal);
    m_progressDialog->setWindowTitle(title);
    m_progressDialog->setLabelText(label);
    m_progressDialog->setValue(0);
    // With both maximum and value at 0, Qt shows a busy indicator instead of a percentage.
    m_progressDialog->setMaximum(0);
    // The dialog neither closes nor resets by itself; only hideProgressDialog ends it.
    m_progressDialog->setAutoClose(false);
    m_progressDialog->setAutoReset(false);
    connect(m_progressDialog, &QProgressDialog::canceled, this, &CustMapViewWidget::progressDialogCanceled);
    m_progressDialog->show();
}

void CustMapViewWidget::hideProgressDialog()
{
    if (m_progressDialog) {
        m_progressDialog->hide();
        // deleteLater is used because this also runs from the dialog's own canceled signal. The
        // pointer is cleared so a second call does nothing.
        m_progressDialog->deleteLater();
        m_progressDialog = nullptr;
    }
}

void CustMapViewWidget::progressDialogCanceled()
{
    // The kind is cleared first, so a finish or failure that still arrives meets None.
    // downloadFinished ignores None, and downloadFailed returns on it.
    m_requestKind = None;
    // The downloader stays usable; the aborted transfer reports nothing.
    m_downloader->abortDownload();
    hideProgressDialog();
}

void CustMapViewWidget::startRequest(RequestKind kind, const QString& url, const QString& title, const QString& label)
{
    createProgessDialog(title, label);
    // The kind is recorded before the download starts, overwriting any earlier kind, so the
    // handler that runs reads the right one.
    m_requestKind = kind;
    m_downloader->downloadData(url);
}

void CustMapViewWidget::searchForLocation(const QString& text, bool limitToView)
{
    // Percent-encoded as a whole, so that "&", "#" and "+" are searched for rather than
    // read as parts of the address.
    QString url = CGlobalSettings::serviceUrl(CGlobalSettings::getInstance()->placeSearchServiceUrl,
                                              QStringLiteral("/search?format=json&q=")) +
                  QString::fromLatin1(QUrl::toPercentEncoding(text)) + QStringLiteral("&limit=20");
    // For example, a search for "A&B" is sent as "q=A%26B". The view's box is appended as min
    // longitude, min latitude, max longitude, max latitude; without a box the search is unbounded.
    if (limitToView && mapViewPosition) {
        const std::shared_ptr<MapCore::BoundingBox> box = mapViewPosition->getBoundingBox();
        if (box) {
            url += QStringLiteral("&bounded=1&viewbox=") + numberText(box->minLongitude) + QLatin1Char(',') +
                   numberText(box->minLatitude) + QLatin1Char(',') + numberText(box->maxLongitude) +
                   QLatin1Char(',') + numberText(box->maxLatitude);
        }
    }
    startRequest(PlaceSearch, url, QStringLiteral("Searching..."),
                 QStringLiteral("Searching location information from remote server. This can take a few seconds..."));
}

void CustMapViewWidget::slot_whatIsHereQuery()
{
    if (!mapViewPosition) {
        return;
    }
    // m_pressX/m_pressY hold the spot where the right press opened the context menu.
    const MapCore::GeoPoint point = geoPointAt(m_pressX, m_pressY);
    const QString url = CGlobalSettings::serviceUrl(CGlobalSettings::getInstance()->placeSearchServiceUrl,
                                                    QStringLiteral("/reverse?format=json")) +
                        QStringLiteral("&lat=") + numberText(point.latitude) + QStringLiteral("&lon=") +
                        numberText(point.longitude) + QStringLiteral("&zoom=18&addressdetails=0");
    startRequest(ReverseGeocoding, url, QStringLiteral("Querying..."),
                 QStringLiteral("Querying location information from remote server. This can take a few seconds..."));
}

void CustMapViewWidget::checkForAppUpdates(int buildNumber)
{
    // Kept for handleUpdateReply, which compares the site's newest build number against it.
    m_runningBuildNumber = buildNumber;
    startRequest(UpdateCheck,
                 CGlobalSettings::serviceUrl(CGlobalSettings::getInstance()->updateSiteUrl,
                                             QStringLiteral("/updates/mac.txt")),
                 QStringLiteral("Checking for updates..."), QString());
}

void CustMapViewWidget::downloadFinished()
{
    hideProgressDialog();
    // The kind is taken and then cleared before handling, so the next request starts from None.
    const RequestKind kind = m_requestKind;
    m_requestKind = None;
    // The body is copied out of the downloader before any handler runs.
    const QByteArray body = m_downloader->m_downloadedData;
    switch (kind) {
    case PlaceSearch:
        handlePlaceSearchReply(body);
        break;
    case ReverseGeocoding:
        handleReverseGeocodingReply(body);
        break;
    case UpdateCheck:
        handleUpdateReply(body);
        break;
    case None:
        break;
    }
}

void CustMapViewWidget::downloadFailed()
{
    qDebug() << "Download failed";
    hideProgressDialog();
    const RequestKind kind = m_requestKind;
    m_requestKind = None;
    // A server that answered with an error is reachable: the connection is not the
    // problem, its answer is.
    const int status = m_downloader->lastHttpStatus();
    // Statuses below 300, including 0 when no answer came, count as a connection failure. A 404
    // during a search gives "Error while searching: the server answered 404."
    const bool answeredWithError = status >= 300;
    const QString answer = QStringLiteral(": the server answered %1.").arg(status);
    QString text;
    switch (kind) {
    case PlaceSearch:
        text = answeredWithError
            ? QStringLiteral("Error while searching") + answer
            : QStringLiteral("Error while searching. Note that an internet connection is required.");
        break;
    case UpdateCheck:
        text = answeredWithError
            ? QStringLiteral("Error while checking for updates") + answer
            : QStringLiteral("Error while checking for updates. Note that an internet connection is required.");
        break;
    case ReverseGeocoding:
        text = answeredWithError
            ? QStringLiteral("Error while querying") + answer
            : QStringLiteral("Error while querying. Note that address lookups require an internet connection.");
        break;
    // No request was pending, as after a cancel, so no box is shown.
    case None:
        return;
    }
    ModalDialogs::instance().warning(this, QStringLiteral("Error"), text);
}

void CustMapViewWidget::downloadProgress(float /*progress*/) {}

// The body is read as text up to its first NUL byte (QByteArray keeps one after its end).
void CustMapViewWidget::handlePlaceSearchReply(const QByteArray& body)
{
    std::vector<std::shared_ptr<MapAddons::LocationQueryItem>> places;
    // A parsing failure and an empty result both end in "Nothing found."; otherwise every place
    // found goes out with the signal.
    if (MapAddons::LocationQueryProcessor::parseNominatimSearchQueryJSON(body.constData(), places) &&
        !places.empty()) {
        emit sig_locationSearchQueryFinished(places);
        return;
    }
    ModalDialogs::instance().information(this, QStringLiteral("Search"), QStringLiteral("Nothing found."));
}

void CustMapViewWidget::handleReverseGeocodingReply(const QByteArray& body)
{
    std::vector<std::shared_ptr<MapAddons::LocationQueryItem>> places;
    if (!MapAddons::LocationQueryProcessor::parseNominatimReverseJSON(body.constData(), places) || places.empty()) {
        ModalDialogs::instance().information(this, QStringLiteral("What is here?"), QStringLiteral("Nothing found."));
        return;
    }
    // Only the first result is used.
    const MapAddons::LocationQueryItem& place = *places.front();
    // The name comes from the service: the boxes show it as plain text.
    const QString name = QString::fromStdString(place.displayName);
    // Outside track editing, the name is only shown.
    if (!m_trackEditingMode) {
        ModalDialogs::instance().information(this, QStringLiteral("What is here?"), name);
        return;
    }
    ModalDialogs::MessageBox box;
    box.icon = QMessageBox::Information;
    box.title = QStringLiteral("What is here?");
    box.text = name;
    // Yes is labelled Close and No is labelled Add as waypoint, so only the No choice adds the
    // waypoint.
    box.buttons = QMessageBox::Yes | QMessageBox::No;
    box.buttonTexts[QMessageBox::Yes] = QStringLiteral("Close");
    box.buttonTexts[QMessageBox::No] = QStringLiteral("Add as waypoint");
    // Left to Qt, Escape and closing would answer No, which adds the waypoint.
    box.escapeButton = QMessageBox::Yes;
    box.windowFlags = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint;
    if (ModalDialogs::instance().showMessageBox(box) == QMessageBox::No) {
        // A new item that copies the result's name, position and hasPosition flag.
        MapAddons::LocationQueryItem waypoint(place.displayName);
        waypoint.latitude = place.latitude;
        waypoint.longitude = place.longitude;
        waypoint.hasPosition = place.hasPosition;
        emit sig_addWhatIsHereResultAsWaypoint(waypoint);
    }
}

namespace {

// Only a file directly in the download directory: no path, query, fragment or escape
// can ride along into the address that the browser opens.
bool isPlainUpdateFileName(const QString& name)
{
    // The first character may not be a dot; the others are letters, digits, dot, underscore or
    // hyphen, up to 128 in all. "update-2.zip" matches, while "../x", "a/b", ".hidden" and longer
    // names do not.
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9._-]{0,127}$"));
    return plainName.match(name).hasMatch();
}

} // namespace

void CustMapViewWidget::handleUpdateReply(const QByteArray& body)
{
    // One byte a character, up to the first NUL byte.
    const QString text = QString::fromLatin1(body.constData());
    // Any CR or LF splits the text and empty lines are dropped, so "\r\n" counts as one break. A
    // reply with fewer than two lines ends the check without any message.
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("[\r\n]")), Qt::SkipEmptyParts);
    if (lines.size() < 2) {
        return;
    }
    // A first line that is no number gives 0. With the site reporting 120 and the running build at
    // 118, the check goes on; at 118 or below, the box says the latest is installed.
    const int newestBuild = lines.at(0).toInt();
    if (newestBuild <= m_runningBuildNumber) {
        ModalDialogs::instance().information(this, QStringLiteral("Information"),
                                             QStringLiteral("You alread have the latest version installed."));
        return;
    }
    const QString fileName = lines.at(1);
    // StrictMode makes an address with invalid characters invalid instead of corrected.
    const QUrl page(CGlobalSettings::serviceUrl(CGlobalSettings::getInstance()->updateSiteUrl,
                                                QStringLiteral("/dl/") + fileName),
                    QUrl::StrictMode);
    // Both the file name and the full address are checked before the person is asked.
    if (!isPlainUpdateFileName(fileName) || !page.isValid()) {
        ModalDialogs::instance().warning(this, QStringLiteral("Error"),
                                         QStringLiteral("An update has been found, but it cannot be offered: the "
                                                        "update site gave no valid file name for its download."));
        return;
    }
    if (ModalDialogs::instance().question(this, QStringLiteral("Download update"),
                                          QStringLiteral("An update has been found. Do you want to download the "
                                                         "update now?"))) {
        // The system's browser opens the download page only after a yes.
        QDesktopServices::openUrl(page);
    }
}

void CustMapViewWidget::slot_openAsOSMPermalink()
{
    if (!mapViewPosition) {
        return;
    }
    const MapCore::GeoPoint point = geoPointAt(m_pressX, m_pressY);
    int zoomLevel = 0;
    {
        CoreMutexLocker lock(mapViewPosition->mutex, __FILE__, __LINE__);
        zoomLevel = mapViewPosition->getZoomLevel();
    }
    // Filled in before the address from the settings joins it: arg would take that
    // address's percent escapes ("%2F") for places to fill.
    const QString place = QStringLiteral("/#map=%1/%2/%3&layers=C")
                              .arg(zoomLevel)
                              .arg(point.latitude, 0, 'g', 11)
                              .arg(point.longitude, 0, 'g', 11);
    // For zoom 12 at 48.2, 16.37, the place text reads "/#map=12/48.2/16.37&layers=C", with
    // coordinates printed to 11 significant digits.
    const QString link = CGlobalSettings::serviceUrl(CGlobalSettings::getInstance()->webMapUrl, place);
    QDesktopServices::openUrl(QUrl(link));
}

// --- Context menu ---

std::unique_ptr<QMenu> CustMapViewWidget::createContextMenu()
{
    // The caller owns the returned menu, and it is destroyed when the caller's execMenu returns.
    auto menu = std::make_unique<QMenu>(this);
    // Add waypoint is offered only while a track is being edited.
    if (m_trackEditingMode) {
        menu->addAction(QStringLiteral("Add waypoint"), this, &CustMapViewWidget::slot_addWaypoint);
    }
    menu->addAction(QStringLiteral("What is here?"), this, &CustMapViewWidget::slot_whatIsHereQuery);
    menu->addAction(QStringLiteral("Get geo position"), this, &CustMapViewWidget::slot_getGeoForMousePositionLocation);
    menu->addAction(QStringLiteral("Center here"), this, &CustMapViewWidget::slot_centerHere);
    menu->addAction(QStringLiteral("Open in OpenStreetMap"), this, &CustMapViewWidget::slot_openAsOSMPermalink);
    return menu;
}

void CustMapViewWidget::slot_addWaypoint()
{
    if (!mapViewPosition) {
        return;
    }
    const MapCore::GeoPoint point = geoPointAt(m_pressX, m_pressY);
    // The spot of the right press goes out as latitude and longitude, and the receiver adds the
    // waypoint.
    emit sig_addWaypoint(point.latitude, point.longitude);
}

void CustMapViewWidget::slot_centerHere()
{
    if (!mapViewPosition) {
        return;
    }
    // Centres the map on the spot of the right press.
    mapViewPosition->setCenter(geoPointAt(m_pressX, m_pressY));
}

void CustMapViewWidget::slot_getGeoForMousePositionLocation()
{
    if (!mapViewPosition) {
        return;
    }
    const MapCore::GeoPoint point = geoPointAt(m_pressX, m_pressY);
    // Text such as "48.2;16.37" is shown in an editable box so it can be copied; the dialog's
    // answer is not used.
    const QString text = numberText(point.latitude) + QLatin1Char(';') + numberText(point.longitude);
    bool ok = false;
    ModalDialogs::instance().getText(this, QStringLiteral("Location on map"), QStringLiteral("Latitude/Longitude"),
                                     QLineEdit::Normal, text, &ok,
                                     Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowTitleHint |
                                         Qt::CustomizeWindowHint);
}

// --- Input ---

bool CustMapViewWidget::leftDragDistance(int x, int y) const
{
    // Measures the Manhattan distance against the platform's drag distance. A press at (100,100)
    // and a point at (103,102) are 5 apart, which is no drag when the drag distance is 10.
    return (QPoint(x, y) - m_leftPressPosition).manhattanLength() >= QApplication::startDragDistance();
}

void CustMapViewWidget::mousePressEvent(QMouseEvent* event)
{
    // The event is accepted even without a view, so it never passes to the parent.
    event->accept();
    if (!mapViewPosition) {
        return;
    }
    const int x = qRound(event->localPos().x());
    const int y = qRound(event->localPos().y());
    // Every new press forgets the previous click's point, so a double click takes nothing back
    // unless the release just before it added a point.
    m_lastClickAddedPoint = false;
    if (event->button() == Qt::RightButton) {
        m_pressX = x;
        // The right press remembers its spot for the menu actions, and the menu stays open modally
        // until an action is chosen or it is dismissed.
        m_pressY = y;
        const std::unique_ptr<QMenu> menu = createContextMenu();
        ModalDialogs::instance().execMenu(menu.get(), mapToGlobal(QPoint(x, y)));
        return;
    }
    if (event->button() != Qt::LeftButton) {
        return;
    }
    m_pressX = x;
    m_pressY = y;
    m_leftPressed = true;
    m_leftPressPosition = QPoint(x, y);
    m_pressPans = false;
    // The second press of a double click comes as the double click itself, so a press
    // here always begins something new.
    m_releaseEndsDoubleClick = false;
    // A press on a waypoint grabs it; anywhere else it begins to drag the map.
    handleMousePress(static_cast<float>(x), static_cast<float>(y), 1);
}

void CustMapViewWidget::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    // Mouse moves are dropped while a pinch lasts.
    if (!mapViewPosition || m_pinchActive) {
        return;
    }
    const QPointF position = event->localPos();
    updateMouseStatusInfo(position.x(), position.y());
    // Once the pointer passes the drag distance, the press counts as a pan until release, even if
    // the pointer comes back.
    if (m_leftPressed && leftDragDistance(qRound(position.x()), qRound(position.y()))) {
        m_pressPans = true;
    }
    if (draggedWaypoint) {
        // The edited track's waypoint stands where the pointer is; outside editing a
        // waypoint is only clicked.
        if (m_trackEditingMode) {
            const MapCore::GeoPoint point = geoPointAt(qRound(position.x()), qRound(position.y()));
            draggedWaypoint->latitude = point.latitude;
            draggedWaypoint->longitude = point.longitude;
            m_trackManager->requestEditedTrackWaypointRedraw(draggedWaypoint.get());
        }
        return;
    }
    // The left-button state tells the engine whether this move drags the map.
    handleMouseMove(static_cast<float>(position.x()), static_cast<float>(position.y()), m_leftPressed);
}

void CustMapViewWidget::endPinch()
{
    // The flag is cleared first, so the update below paints without the pinch transform. The
    // handler gets the final scale, then the end of the pinch.
    m_pinchActive = false;
    if (touchEventHandler) {
        touchEventHandler->onScale(m_pinchScale);
        touchEventHandler->onScaleEnd();
    }
    update();
}

void CustMapViewWidget::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (!mapViewPosition) {
        return;
    }
    const int x = qRound(event->localPos().x());
    const int y = qRound(event->localPos().y());
    // A release during a pinch ends it, whichever button is released.
    if (m_pinchActive) {
        endPinch();
        updateMouseStatusInfo(x, y);
    }
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // A press that went beyond the drag distance moved the map: it was no click, also
    // when the pointer came back before the release.
    const bool clicked = !m_pressPans && !leftDragDistance(x, y) && !m_releaseEndsDoubleClick;
    // The press state is reset before any signal or box, so whatever they start finds the press
    // finished.
    m_leftPressed = false;
    m_pressPans = false;
    m_releaseEndsDoubleClick = false;
    m_lastClickAddedPoint = false;
    // A grabbed waypoint goes out for editing in editing mode; otherwise its name and description
    // are shown.
    if (draggedWaypoint) {
        if (m_trackEditingMode) {
            emit sig_editWaypoint(draggedWaypoint);
        } else {
            ModalDialogs::instance().information(this, QStringLiteral("Waypoint"),
                                                 QStringLiteral("Name: ") +
                                                     QString::fromStdString(draggedWaypoint->name) +
                                                     QLatin1Char('\n') +
                                                     QString::fromStdString(draggedWaypoint->description));
        }
    } else if (m_trackEditingMode && clicked) {
        const MapCore::GeoPoint point = geoPointAt(x, y);
        // The added point is remembered so that a following double click can take it back.
        m_lastClickAddedPoint = true;
        m_lastClickPoint = point;
        emit sig_addTrackpoint(point.latitude, point.longitude);
    }
    // The engine is told the press ended in every case, including the release of a waypoint.
    endMousePress(static_cast<float>(x), static_cast<float>(y));
}

void CustMapViewWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    if (!mapViewPosition) {
        return;
    }
    const int x = qRound(event->localPos().x());
    const int y = qRound(event->localPos().y());
    // A double click only zooms: the point that its first click added is taken back,
    // and its closing release adds none.
    if (m_lastClickAddedPoint && m_trackEditingMode && event->button() == Qt::LeftButton) {
        // A double click arrives as press, release (which adds a point), double click (which takes
        // it back here), then release. On that last release, m_releaseEndsDoubleClick keeps
        // clicked false.
        emit sig_takeBackTrackpoint(m_lastClickPoint.latitude, m_lastClickPoint.longitude);
    }
    m_lastClickAddedPoint = false;
    m_releaseEndsDoubleClick = true;
    // Whether Shift is held is passed to the engine's double-click handling.
    handleDoubleClick(static_cast<float>(x), static_cast<float>(y), m_shiftHeld);
    updateMouseStatusInfo(x, y);
}

void CustMapViewWidget::wheelEvent(QWheelEvent* event)
{
    // A sideways wheel, or a touchpad swiped mostly left or right, is no zoom.
    const QPoint delta = event->angleDelta();
    // Ignored events go on to the parent. Vertical ones zoom one step per event, up to zoom in and
    // down to zoom out, whatever the size of the delta.
    if (std::abs(delta.x()) > std::abs(delta.y())) {
        event->ignore();
        return;
    }
    event->accept();
    if (!mapViewPosition) {
        return;
    }
    // The position is cut to whole pixels and passed to the view together with the zoom step.
    const int x = static_cast<int>(event->position().x());
    const int y = static_cast<int>(event->position().y());
    mapViewPosition->zoomWithoutAnimation(delta.y() > 0 ? 1 : -1, x, y);
    updateMouseStatusInfo(x, y);
}

void CustMapViewWidget::keyPressEvent(QKeyEvent* event)
{
    event->accept();
    switch (event->key()) {
    case Qt::Key_Plus:
        if (mapViewPosition) {
            // The plus and minus keys use the view's animated zoom, unlike the wheel.
            mapViewPosition->zoom(1, 1.0f);
        }
        break;
    case Qt::Key_Minus:
        if (mapViewPosition) {
            mapViewPosition->zoom(-1, 1.0f);
        }
        break;
    case Qt::Key_Left:
        if (mapMover) {
            // Arrow keys start movement through mapMover; keyReleaseEvent stops it by zeroing the
            // speeds.
            mapMover->moveLeft();
        }
        break;
    case Qt::Key_Up:
        if (mapMover) {
            mapMover->moveUp();
        }
        break;
    case Qt::Key_Right:
        if (mapMover) {
            mapMover->moveRight();
        }
        break;
    case Qt::Key_Down:
        if (mapMover) {
            mapMover->moveDown();
        }
        break;
    case Qt::Key_Shift:
        // Shift is tracked here for double-click zooming.
        m_shiftHeld = true;
        break;
    default:
        break;
    }
    // After a key, the status shows the view's centre, and the stored -1 keeps it there until the
    // pointer moves again.
    updateMouseStatusInfo(-1, -1);
}

void CustMapViewWidget::keyReleaseEvent(QKeyEvent* event)
{
    event->accept();
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
        // Auto-repeat sends releases while the key is held; only the real one stops.
        if (mapMover && !event->isAutoRepeat()) {
            mapMover->moveSpeedX = 0.0f;
            mapMover->moveSpeedY = 0.0f;
        }
        break;
    case Qt::Key_Shift:
        m_shiftHeld = false;
        break;
    default:
        break;
    }
    updateMouseStatusInfo(-1, -1);
}

bool CustMapViewWidget::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: {
        event->accept();
        const auto* touch = static_cast<QTouchEvent*>(event);
        const QList<QTouchEvent::TouchPoint>& points = touch->touchPoints();
        // Only a two-finger touch counts; any other touch is accepted and dropped.
        if (!mapViewPosition || points.size() != 2) {
            return true;
        }
        // The distance between the two fingers now and when the touch began.
        const QPointF now = points[0].pos() - points[1].pos();
        const QPointF start = points[0].startPos() - points[1].startPos();
        const double d = std::hypot(now.x(), now.y());
        const double d0 = std::hypot(start.x(), start.y());
        const Qt::TouchPointStates states = touch->touchPointStates();
        // A new finger down starts the pinch at scale 1, around the widget's centre.
        if (states & Qt::TouchPointPressed) {
            m_pinchScale = 1.0f;
            m_lastPinchRatio = 1.0f;
            m_pinchActive = true;
            if (touchEventHandler) {
                touchEventHandler->onScaleBegin(static_cast<float>(width() / 2), static_cast<float>(height() / 2));
            }
        } else if (states & Qt::TouchPointMoved) {
            const double ratio = d / d0;
            // Each move multiplies the scale by the new ratio over the previous one, so the scale
            // follows now/start. Fingers 100 apart at the start and 150 now, with a previous ratio
            // of 1.2 and scale 1.2, give 1.5 / 1.2 × 1.2 = 1.5.
            const float value = static_cast<float>(ratio / m_lastPinchRatio) * m_pinchScale;
            // The scale stays within [0.1, 10]. A start distance of 0 gives an infinite ratio or
            // NaN, and both set the scale to 10.
            if (std::isnan(value) || value >= 10.0f) {
                m_pinchScale = 10.0f;
            } else {
                m_pinchScale = std::max(0.1f, value);
            }
            m_lastPinchRatio = static_cast<float>(ratio);
            // Repaints with the pinch transform; the engine only zooms when the pinch ends.
            update();
        } else if (states & Qt::TouchPointReleased) {
            // Lifting a finger hands the scale to the engine and ends the pinch.
            endPinch();
        }
        return true;
    }
    case QEvent::Gesture:
        // The pinch is read from the touch points themselves.
        event->accept();
        return true;
    default:
        // All other events get the widget's usual handling.
        return QWidget::event(event);
    }
}
