// The main window's route requests: the edited track's points become anchors, the
// directions service computes a route along them and its line replaces the points.
#include "app/MainWindow.h"

#include "app/CustMapViewWidget.h"
#include "app/ModalDialogs.h"
#include "app/RouteCreateDialog.h"
#include "app/TracksListWidget.h"
#include "core/CoordinatesUtil.h"
#include "core/GpsTrack.h"
#include "core/TrackPoint.h"
#include "core/TrackSegment.h"
#include "mapview/QHttpDownloader.h"
#include "trackreader/TrackManager.h"
#include "ui_MainWindow.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QUrl>
#include <QUrlQuery>

#include <cmath>
#include <optional>

namespace {

constexpr size_t MIN_ROUTE_POINTS = 2;
constexpr size_t MAX_ROUTE_POINTS = 50;
// Points of a route line. A route joins at most 50 anchors within 8000 miles, and the
// service's full line of a day's journey has some thousands of points. Each point becomes
// a track point and a row of the point list, some 460 bytes: 16 MiB of "0," would make
// 4.2 million of them (1.9 GB). The reply keeps the downloader's 16 MiB rather than the
// place search's 2 MiB: the service writes some 20 bytes a point, so a route at this
// bound passes 2 MiB and must meet this bound, with its message, not the byte limit.
constexpr int MAX_ROUTE_SHAPE_POINTS = 100000;
// Characters of the service's message shown in a box; its messages are one sentence, and
// a box lays out whatever it is given, some 4 seconds a megabyte.
constexpr int MAX_ROUTE_MESSAGE_CHARACTERS = 1000;

const char* const DIRECTIONS_PROVIDER_PAGE = "https://www.mapquest.com/";

// "lat,lng" with six significant digits and a full stop whatever the user's locale.
QString anchorValue(const MapTrack::TrackPoint& point)
{
    return QString::number(point.latitude, 'g', 6) + QLatin1Char(',') + QString::number(point.longitude, 'g', 6);
}

// Outside its range a coordinate becomes 0, as everywhere positions are read.
double coordinate(double value, double limit)
{
    return std::isfinite(value) && value >= -limit && value <= limit ? value : 0.0;
}

struct RouteReply {
    // The first of the service's messages, as plain text, cut to the characters shown;
    // empty when there is none.
    QString message;
    // Latitude and longitude of each point of the route line, in order.
    std::vector<std::pair<double, double>> shape;
    // The line has more points than a route may have; `shape` is then empty.
    bool tooManyPoints = false;
};

// Cut after whole characters, with "…".
QString shownMessage(const QString& message)
{
    if (message.size() <= MAX_ROUTE_MESSAGE_CHARACTERS)
        return message;
    int cut = MAX_ROUTE_MESSAGE_CHARACTERS;
    if (message.at(cut - 1).isHighSurrogate())
        --cut;
    return message.left(cut) + QChar(0x2026);
}

// Nothing for text that is no JSON object (nested too deeply counts as such). A shape
// list that holds anything but numbers gives no route line at all.
std::optional<RouteReply> readRouteReply(const QByteArray& text)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();

    RouteReply reply;
    const QJsonArray messages =
        root.value(QLatin1String("info")).toObject().value(QLatin1String("messages")).toArray();
    if (!messages.isEmpty()) {
        const QJsonValue first = messages.first();
        if (first.isString())
            reply.message = shownMessage(first.toString());
        else if (first.isDouble())
            reply.message = QString::number(first.toDouble(), 'g', 15);
    }

    const QJsonArray numbers = root.value(QLatin1String("route"))
                                   .toObject()
                                   .value(QLatin1String("shape"))
                                   .toObject()
                                   .value(QLatin1String("shapePoints"))
                                   .toArray();
    if (numbers.size() / 2 > MAX_ROUTE_SHAPE_POINTS) {
        reply.tooManyPoints = true;
        return reply;
    }
    // A trailing unpaired number has no partner and is left out.
    for (int i = 0; i + 1 < numbers.size(); i += 2) {
        if (!numbers.at(i).isDouble() || !numbers.at(i + 1).isDouble()) {
            reply.shape.clear();
            break;
        }
        reply.shape.emplace_back(coordinate(numbers.at(i).toDouble(), MapCore::CoordinatesUtil::LATITUDE_MAX),
                                 coordinate(numbers.at(i + 1).toDouble(), MapCore::CoordinatesUtil::LONGITUDE_MAX));
    }
    return reply;
}

} // namespace

// ---- The route dialog and its anchors ----

void MainWindow::actionCreateRoute()
{
    const auto track = editedTrack();
    if (!track)
        return;
    const MapTrack::TrackSegment* segment = firstSegmentOf(*track);
    const size_t count = segment ? segment->points.size() : 0;
    if (count < MIN_ROUTE_POINTS || count > MAX_ROUTE_POINTS) {
        ModalDialogs::instance().warning(this, tr("Error"),
                                         tr("Add between 2 and 50 track points for route calculation. The maximum "
                                            "allowed distance is 8000 miles."));
        return;
    }
    if (!routeDialog) {
        routeDialog = new RouteCreateDialog(this);
        routeDialog->setWindowFlags(dialogFlags());
        connect(routeDialog, &RouteCreateDialog::route_startRouteCalculation, this,
                &MainWindow::route_startRouteCalculation);
        connect(routeDialog, &RouteCreateDialog::route_resetTrackPoints, this, &MainWindow::route_resetTrackPoints);
        connect(routeDialog, &RouteCreateDialog::route_setCurrentPointsAsAnchorPoints, this,
                &MainWindow::route_setCurrentPointsAsAnchorPoints);
    }
    routeDialog->setOriginalTrackPoints(segment->points);
    routeDialog->show();
    routeDialog->raise();
}

void MainWindow::route_setCurrentPointsAsAnchorPoints()
{
    const auto track = editedTrack();
    const MapTrack::TrackSegment* segment = track ? firstSegmentOf(*track) : nullptr;
    if (!segment || !routeDialog)
        return;
    routeDialog->setOriginalTrackPoints(segment->points);
}

void MainWindow::route_resetTrackPoints()
{
    const auto track = editedTrack();
    if (!track || !firstSegmentOf(*track) || !routeDialog)
        return;
    // The anchors are kept apart before the points go: they may be the same sequence.
    const RouteCreateDialog::TrackPoints anchors = routeDialog->originalTrackPoints();
    createTrackListRemoveAllPointsPressed();
    MapTrack::TrackSegment* segment = firstSegmentOf(*track);
    for (const auto& anchor : anchors) {
        if (!anchor)
            continue;
        segment->points.push_back(anchor);
        ui->editTrackListWidget->addItem(trackPointRow(*anchor));
    }
    ui->mapView->getTrackManager()->requestEditedTrackRedraw(true, false);
    updateTrackEditingStats();
}

// ---- The request ----

void MainWindow::route_startRouteCalculation(QString url)
{
    if (!editedTrack() || !routeDialog)
        return;
    const RouteCreateDialog::TrackPoints& anchors = routeDialog->originalTrackPoints();
    if (anchors.size() < MIN_ROUTE_POINTS || anchors.size() > MAX_ROUTE_POINTS) {
        ModalDialogs::instance().warning(this, tr("Error"),
                                         tr("Add between 2 and 50 track anchor points for route calculation."));
        return;
    }
    QUrlQuery fields;
    bool first = true;
    for (const auto& anchor : anchors) {
        if (!anchor)
            continue;
        fields.addQueryItem(first ? QStringLiteral("from") : QStringLiteral("to"), anchorValue(*anchor));
        first = false;
    }
    sendServiceRequest(QUrl::fromEncoded(url.toUtf8(), QUrl::TolerantMode), fields,
                       tr("Loading route data from remote server. Depending on the number of points this can take "
                          "several seconds."),
                       &MainWindow::route_downloadFinished, &MainWindow::route_downloadFailed);
}

void MainWindow::route_downloadFinished()
{
    if (!pendingRequest || sender() != pendingRequest)
        return;
    const QByteArray text = takeServiceReply();
    const auto track = editedTrack();
    if (!track || !firstSegmentOf(*track)) {
        // Editing ended meanwhile: the route has no track to go to.
        hideProgressDialog();
        return;
    }

    // The reply is read whole before anything changes, so that an unusable one leaves
    // the points as they were.
    const std::optional<RouteReply> reply = readRouteReply(text);
    if (!reply || reply->shape.size() < MIN_ROUTE_POINTS) {
        hideProgressDialog();
        QString message = tr("The Mapquest server's reply held no route; the track points were not changed.");
        if (reply && reply->tooManyPoints)
            message += QLatin1Char('\n')
                + tr("Its route has more than %1 points, the most the track editor takes.")
                      .arg(QLocale(QLocale::English).toString(MAX_ROUTE_SHAPE_POINTS));
        if (reply && !reply->message.isEmpty())
            message += QLatin1Char('\n') + reply->message;
        ModalDialogs::instance().warning(this, tr("Error"), message);
        return;
    }

    createTrackListRemoveAllPointsPressed();
    MapTrack::TrackSegment* segment = firstSegmentOf(*track);
    for (const auto& position : reply->shape) {
        auto point = std::make_shared<MapTrack::TrackPoint>(position.first, position.second, 0.0f, 0, -1.0f, -1,
                                                            0.0f, -1);
        segment->points.push_back(point);
        ui->editTrackListWidget->addItem(trackPointRow(*point));
    }
    ui->mapView->getTrackManager()->requestEditedTrackRedraw(true, false);
    updateTrackEditingStats();
    hideProgressDialog();

    // The server's words go into a rich-text box: as text, never as markup.
    const QString suffix = reply->message.isEmpty() ? QString() : QLatin1Char(' ') + reply->message.toHtmlEscaped();
    ModalDialogs::MessageBox box;
    box.parent = this;
    box.title = tr("Finished");
    box.text = tr("<p><strong>Finished route calculation%1.</strong></p><p>Directions Courtesy of "
                  "<a href=\"%2\" target=\"_blank\">MapQuest</a></p>")
                   .arg(suffix, QLatin1String(DIRECTIONS_PROVIDER_PAGE));
    box.textFormat = Qt::RichText;
    ModalDialogs::instance().showMessageBox(box);
}

void MainWindow::route_downloadFailed()
{
    if (!pendingRequest || sender() != pendingRequest)
        return;
    hideProgressDialog();
    ModalDialogs::instance().warning(this, tr("Error"), tr("Error while loading data from Mapquest server."));
}
