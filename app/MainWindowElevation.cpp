// The main window's elevation requests: the heights of the edited track's points or
// waypoints looked up by the elevation service, and the progress box and cancelling that
// the route requests share.
#include "app/MainWindow.h"

#include "app/CGlobalSettings.h"
#include "app/CustMapViewWidget.h"
#include "app/ModalDialogs.h"
#include "app/TracksListWidget.h"
#include "core/GpsTrack.h"
#include "core/TrackPoint.h"
#include "core/TrackSegment.h"
#include "core/TrackWayPoint.h"
#include "mapview/QHttpDownloader.h"
#include "trackreader/TrackManager.h"
#include "ui_MainWindow.h"

#include <QAction>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QNetworkRequest>
#include <QProgressDialog>
#include <QTextStream>
#include <QUrl>
#include <QUrlQuery>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

namespace {

// Heights at or below this mean the elevation model has none for the position.
constexpr double NO_HEIGHT = -32768.0;

// The page the finished box links to as the source of the heights; showElevationFinished places it
// into the rich-text link.
const char* const ELEVATION_PROVIDER_PAGE = "https://www.mapquest.com/";

// "lat,lng,lat,lng,..." with six significant digits; a text stream writes a full stop
// whatever the user's locale.
template <typename Positions>
QString positionList(const Positions& positions)
{
    // Empty but not null: the form field is then still sent with its "=".
    QString text(QLatin1String(""));
    QTextStream stream(&text);
    // Example: two points at 48.1,11.5 and 48.2,11.6 give "48.1,11.5,48.2,11.6"; the comma goes
    // before every pair but the first.
    bool first = true;
    for (const auto& position : positions) {
        if (!first)
            stream << ',';
        first = false;
        stream << position->latitude << ',' << position->longitude;
    }
    // The stream buffers what it writes, so without this flush the returned text could be cut
    // short.
    stream.flush();
    return text;
}

// One height per position sent, in order; an empty optional where the model has none.
// Nothing when the reply is not the service's answer to this request: no JSON (too deeply
// nested counts as such), no list of heights, or another number of heights than
// positions were sent.
std::optional<std::vector<std::optional<float>>> readHeights(const QByteArray& reply, size_t sentCount)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(reply, &error);
    // A parse error, or a document that is an array or scalar, means no usable reply.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue profile = document.object().value(QLatin1String("elevationProfile"));
    if (!profile.isArray())
        return std::nullopt;
    const QJsonArray entries = profile.toArray();
    // Heights are matched to the sent points by index, so a count mismatch refuses the whole reply
    // rather than giving heights to the wrong points; e.g. three points sent and two entries back
    // gives nothing.
    if (static_cast<size_t>(entries.size()) != sentCount)
        return std::nullopt;

    std::vector<std::optional<float>> heights;
    heights.reserve(sentCount);
    for (const QJsonValue& entry : entries) {
        const QJsonValue height = entry.toObject().value(QLatin1String("height"));
        // A missing or non-numeric height reads as NaN here, which fails the checks below.
        const double metres = height.toDouble(std::numeric_limits<double>::quiet_NaN());
        // The comparison is strict, so NO_HEIGHT itself counts as unknown; finiteness is checked
        // after narrowing to float, so a double beyond float range such as 1e39 becomes infinity
        // and is unknown too.
        const bool known = height.isDouble() && metres > NO_HEIGHT && std::isfinite(static_cast<float>(metres));
        heights.push_back(known ? std::optional<float>(static_cast<float>(metres)) : std::nullopt);
    }
    return heights;
}

// Gives each sent point the height the reply holds for it. Points taken out of the track
// while the request ran get nothing. False, changing nothing, when the reply is unusable.
template <typename Point>
bool storeHeights(const QByteArray& reply, const std::vector<std::shared_ptr<Point>>& sent,
                  const std::vector<std::shared_ptr<Point>>& inTrackNow)
{
    const auto heights = readHeights(reply, sent.size());
    if (!heights)
        return false;
    // Points are matched by identity, not index, so points moved or deleted while the request ran
    // cannot receive another point's height.
    std::unordered_set<const Point*> inTrack;
    for (const auto& point : inTrackNow)
        inTrack.insert(point.get());
    for (size_t i = 0; i < sent.size(); ++i) {
        // An unknown height leaves the point's old altitude as it was.
        if ((*heights)[i] && inTrack.count(sent[i].get()))
            sent[i]->altitude = *(*heights)[i];
    }
    return true;
}

QString unusableReplyText()
{
    return MainWindow::tr("The Mapquest server's reply held no usable height data; no altitude was changed.");
}

// The body up to its first NUL byte, as the service's text ends there.
QByteArray replyText(const QByteArray& body)
{
    // Example: "abc\0def" gives "abc"; a body with no NUL byte is returned whole.
    const int end = body.indexOf('\0');
    return end < 0 ? body : body.left(end);
}

} // namespace

// ---- The editor's menu entries ----

void MainWindow::addElevationMenuEntries(QMenu& menu, bool forWaypoints)
{
    // Each entry's triggered signal starts one of the four choosers below, which fill the list to
    // send and start the request.
    if (forWaypoints) {
        connect(menu.addAction(tr("Get altitude from DEM for selected waypoint")), &QAction::triggered, this,
                &MainWindow::getElevationDataForSelectedWaypoint);
        connect(menu.addAction(tr("Get altitude from DEM for all waypoints")), &QAction::triggered, this,
                &MainWindow::getElevationDataForAllWaypoints);
    } else {
        connect(menu.addAction(tr("Get altitude from DEM for selected point")), &QAction::triggered, this,
                &MainWindow::getElevationDataForSelectedTrackpoint);
        connect(menu.addAction(tr("Get altitude from DEM for all points")), &QAction::triggered, this,
                &MainWindow::getElevationDataForAllPoints);
    }
}

// ---- Choosing the positions ----

void MainWindow::getElevationDataForSelectedTrackpoint()
{
    const auto track = editedTrack();
    const MapTrack::TrackSegment* segment = track ? firstSegmentOf(*track) : nullptr;
    const int row = ui->editTrackListWidget->currentRow();
    // The row must index a non-null point of the first segment; otherwise nothing is sent and no
    // progress box appears.
    if (!segment || row < 0 || static_cast<size_t>(row) >= segment->points.size() || !segment->points[size_t(row)])
        return;
    // The chosen points are kept here until the reply arrives, because the finished slot pairs
    // heights with them by index.
    elevationTrackPoints = {segment->points[size_t(row)]};
    elevation_downloadForTrackPoint(positionList(elevationTrackPoints));
}

void MainWindow::getElevationDataForAllPoints()
{
    const auto track = editedTrack();
    if (!track)
        return;
    // With no first segment the list stays empty, and an empty latLngCollection is still sent.
    elevationTrackPoints.clear();
    if (const MapTrack::TrackSegment* segment = firstSegmentOf(*track)) {
        for (const auto& point : segment->points) {
            if (point)
                elevationTrackPoints.push_back(point);
        }
    }
    elevation_downloadForTrackPoint(positionList(elevationTrackPoints));
}

void MainWindow::getElevationDataForSelectedWaypoint()
{
    const auto track = editedTrack();
    const int row = ui->editWaypointListWidget->currentRow();
    // Same guard as for track points, on the track's waypoints and the waypoint list's row.
    if (!track || row < 0 || static_cast<size_t>(row) >= track->waypoints.size() || !track->waypoints[size_t(row)])
        return;
    elevationWaypoints = {track->waypoints[size_t(row)]};
    elevation_downloadForWaypoint(positionList(elevationWaypoints));
}

void MainWindow::getElevationDataForAllWaypoints()
{
    const auto track = editedTrack();
    if (!track)
        return;
    elevationWaypoints.clear();
    for (const auto& waypoint : track->waypoints) {
        if (waypoint)
            elevationWaypoints.push_back(waypoint);
    }
    elevation_downloadForWaypoint(positionList(elevationWaypoints));
}

// ---- Sending ----

void MainWindow::elevation_downloadForTrackPoint(QString positions)
{
    // The two senders differ only in the slot that receives the reply, so the reply reaches the
    // list that was filled.
    sendElevationRequest(positions, &MainWindow::elevation_downloadFinishedTrackPoints);
}

void MainWindow::elevation_downloadForWaypoint(QString positions)
{
    sendElevationRequest(positions, &MainWindow::elevation_downloadFinishedWayPoints);
}

void MainWindow::sendElevationRequest(const QString& positions, void (MainWindow::*finished)())
{
    // The key is stored percent-encoded; anything else in it is encoded as well, so that
    // it stays one parameter's value.
    const QString address =
        CGlobalSettings::serviceUrl(settings->elevationServiceUrl,
                                    QStringLiteral("/elevation/v1/profile?inFormat=kvp&shapeFormat=raw"
                                                   "&outShapeFormat=none&key="))
        + QString::fromLatin1(QUrl::toPercentEncoding(settings->elevationAccessKey, QByteArrayLiteral("%")));
    QUrlQuery fields;
    fields.addQueryItem(QStringLiteral("latLngCollection"), positions);
    // Parsed tolerantly from its bytes so that the key's percent escapes are kept as they are.
    sendServiceRequest(QUrl::fromEncoded(address.toUtf8(), QUrl::TolerantMode), fields,
                       tr("Loading elevation data from remote server. Depending on the number of points this can "
                          "take several seconds."),
                       finished, &MainWindow::elevation_downloadFailed);
}

void MainWindow::sendServiceRequest(const QUrl& url, const QUrlQuery& fields, const QString& progressLabel,
                                    void (MainWindow::*finished)(), void (MainWindow::*failed)())
{
    // Any earlier box is removed first, without firing its cancel, so at most one progress box
    // exists.
    hideProgressDialog();
    progressDialog = new QProgressDialog(this);
    progressDialog->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowTitleHint
                                   | Qt::CustomizeWindowHint);
    progressDialog->setWindowModality(Qt::WindowModal);
    progressDialog->setWindowTitle(tr("Loading..."));
    progressDialog->setLabelText(progressLabel);
    progressDialog->setValue(0);
    // A maximum of 0 makes the box show a busy indicator rather than a percentage.
    progressDialog->setMaximum(0);
    // With both off, the box stays until hideProgressDialog removes it.
    progressDialog->setAutoClose(false);
    progressDialog->setAutoReset(false);
    connect(progressDialog, &QProgressDialog::canceled, this, &MainWindow::progressDialogCanceled);
    progressDialog->show();

    // A downloader that failed stayed until now; one request at a time.
    if (pendingRequest) {
        // Replacing the downloader makes pendingRequest point to the new one, so late signals from
        // the old one fail each slot's sender check.
        pendingRequest->cancelDownload();
        pendingRequest->deleteLater();
    }
    pendingRequest = new QHttpDownloader(this);
    // The slots come in as member pointers, so elevation and route requests share this sending
    // path but receive their own replies.
    connect(pendingRequest, &QHttpDownloader::downloadFailed, this, failed);
    connect(pendingRequest, &QHttpDownloader::downloadFinished, this, finished);

    QNetworkRequest request(url);
    request.setRawHeader(QByteArrayLiteral("Referer"),
                         CGlobalSettings::serviceUrl(settings->updateSiteUrl, QStringLiteral("/")).toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    QUrl form;
    form.setQuery(fields);
    // The fields are sent percent-encoded as the body of a POST, not in the address.
    pendingRequest->sendPostRequest(request, form.toEncoded(QUrl::FullyEncoded));
}

// ---- Replies ----

QByteArray MainWindow::takeServiceReply()
{
    // Only the current downloader's reply is taken; a signal from a replaced one yields an empty
    // array.
    if (!pendingRequest || sender() != pendingRequest)
        return QByteArray();
    const QByteArray text = replyText(pendingRequest->m_downloadedData);
    // Deleted later because this runs while the downloader's signal is being delivered; it goes
    // once control returns to the event loop.
    pendingRequest->deleteLater();
    pendingRequest = nullptr;
    return text;
}

void MainWindow::elevation_downloadFinishedTrackPoints()
{
    if (!pendingRequest || sender() != pendingRequest)
        return;
    const QByteArray reply = takeServiceReply();
    const auto track = editedTrack();
    MapTrack::TrackSegment* segment = track ? firstSegmentOf(*track) : nullptr;
    // Moved out and then cleared, since a moved-from vector is valid but unspecified, so the next
    // request starts from an empty list.
    const std::vector<std::shared_ptr<MapTrack::TrackPoint>> sent = std::move(elevationTrackPoints);
    elevationTrackPoints.clear();
    if (!segment) {
        // Editing ended meanwhile: the heights have no track to go to.
        hideProgressDialog();
        return;
    }
    // Compared with the segment's points as they are now, so points removed meanwhile are skipped.
    if (!storeHeights(reply, sent, segment->points)) {
        hideProgressDialog();
        ModalDialogs::instance().warning(this, tr("Error"), unusableReplyText());
        return;
    }

    // The list is rebuilt to show the new altitudes, and the selected row is restored if it still
    // exists.
    const int current = ui->editTrackListWidget->currentRow();
    ui->editTrackListWidget->clear();
    for (const auto& point : segment->points)
        ui->editTrackListWidget->addItem(point ? trackPointRow(*point) : QString());
    if (current >= 0 && current < ui->editTrackListWidget->count())
        ui->editTrackListWidget->setCurrentRow(current);
    updateTrackEditingStats();
    // The progress box goes before the finished box so that the two are not open together.
    hideProgressDialog();
    showElevationFinished();
}

void MainWindow::elevation_downloadFinishedWayPoints()
{
    if (!pendingRequest || sender() != pendingRequest)
        return;
    const QByteArray reply = takeServiceReply();
    const auto track = editedTrack();
    // Waypoints have no rebuilt list here; only their altitudes change.
    const std::vector<std::shared_ptr<MapTrack::TrackWayPoint>> sent = std::move(elevationWaypoints);
    elevationWaypoints.clear();
    if (!track) {
        hideProgressDialog();
        return;
    }
    if (!storeHeights(reply, sent, track->waypoints)) {
        hideProgressDialog();
        ModalDialogs::instance().warning(this, tr("Error"), unusableReplyText());
        return;
    }
    hideProgressDialog();
    showElevationFinished();
}

void MainWindow::showElevationFinished()
{
    ModalDialogs::MessageBox box;
    box.parent = this;
    box.title = tr("Finished");
    box.text = tr("<p><strong>Finished updating of height data.</strong></p><p>Elevation Courtesy of "
                  "<a href=\"%1\" target=\"_blank\">MapQuest</a></p>")
                   .arg(QLatin1String(ELEVATION_PROVIDER_PAGE));
    // Rich text so that the provider name shows as a link.
    box.textFormat = Qt::RichText;
    ModalDialogs::instance().showMessageBox(box);
}

void MainWindow::elevation_downloadFailed()
{
    if (!pendingRequest || sender() != pendingRequest)
        return;
    // Both lists are cleared, since this slot cannot tell which kind of request failed.
    elevationTrackPoints.clear();
    elevationWaypoints.clear();
    hideProgressDialog();
    ModalDialogs::instance().warning(this, tr("Error"), tr("Error while loading data from Mapquest server."));
}

// ---- Progress and cancelling, shared with the route requests ----

void MainWindow::hideProgressDialog()
{
    if (!progressDialog)
        return;
    // Hiding and deleting must not read as the user cancelling.
    disconnect(progressDialog, &QProgressDialog::canceled, this, &MainWindow::progressDialogCanceled);
    progressDialog->hide();
    // Deleted later because this may run from the dialog's own signal.
    progressDialog->deleteLater();
    progressDialog = nullptr;
}

void MainWindow::progressDialogCanceled()
{
    // With pendingRequest null afterwards, any signal the cancelled downloader still sends fails
    // the slots' sender check.
    if (pendingRequest) {
        pendingRequest->cancelDownload();
        pendingRequest->deleteLater();
        pendingRequest = nullptr;
    }
    elevationTrackPoints.clear();
    elevationWaypoints.clear();
    // Clearing the lists before hiding leaves no points waiting for a reply that will never come.
    hideProgressDialog();
}
