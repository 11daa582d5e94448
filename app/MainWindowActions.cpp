// The main window's remaining actions: saving and printing the map, the web links, the
// settings dialog and the hidden test action.
#include "app/MainWindow.h"

#include "app/CGlobalSettings.h"
#include "app/CustMapViewWidget.h"
#include "app/ModalDialogs.h"
#include "app/SettingsDialog.h"
#include "app/TracksListWidget.h"
#include "canvas/AGGBitmap.h"
#include "core/CoreMutexLocker.h"
#include "mapview/LocationOverlay.h"
#include "mapview/Marker.h"
#include "mapview/OverlayController.h"
#include "rendertheme/BitmapProperties.h"
#include "trackreader/TrackManager.h"
#include "ui_MainWindow.h"

#include <QDesktopServices>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QRect>
#include <QSize>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

const char* const kOpenAndroMapsWebsite = "https://www.openandromaps.org/";
const char* const kMobacWebsite = "https://mobac.sourceforge.io/";

// Where the test action shows the current position.
constexpr double kTestLatitude = 48.182;
constexpr double kTestLongitude = 16.3499;
constexpr float kTestAccuracyMetres = 100.0f;
constexpr float kTestDirectionDegrees = 33.0f;

// The least resolution of a printed map on paper, in pixels per inch.
constexpr double MIN_PRINTED_PPI = 300.0;
// The longest side of the picture handed to the printer.
constexpr int MAX_PRINTED_SIDE = 16384;

// The view's picture for a page where it is `inches` wide. The engine draws with one
// scale factor for the whole process, so the page gets the view's own pixels, each
// repeated (not smoothed) as often as it takes to reach MIN_PRINTED_PPI: small text
// stays as sharp as on the screen.
QImage printablePicture(const QImage& picture, double inches)
{
    const int longest = std::max(picture.width(), picture.height());
    const int needed = int(std::ceil(MIN_PRINTED_PPI * inches / picture.width()));
    const int factor = std::clamp(needed, 1, std::max(1, MAX_PRINTED_SIDE / longest));
    if (factor == 1)
        return picture;
    return picture.scaled(picture.size() * factor, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

void openWebPage(const QString& address)
{
    // Whether a browser opened is not the program's concern.
    QDesktopServices::openUrl(QUrl(address, QUrl::TolerantMode));
}

} // namespace

// ---- Saving and printing ----

void MainWindow::actionSaveMapAsImage()
{
    // The chosen filter adds no suffix: the name alone decides between PNG and JPEG.
    const QString path = ModalDialogs::instance().getSaveFileName(this, tr("Save map as image"),
                                                                  settings->lastMapSaveDir,
                                                                  QStringLiteral("(*.jpg);;(*.png)"));
    if (path.isEmpty())
        return;
    if (!ui->mapView->saveMapToImage(path.toUtf8().toStdString()))
        ModalDialogs::instance().warning(this, tr("Error"), tr("Error while saving the map as image!"));
}

void MainWindow::actionPrintMap()
{
    const QString failure = tr("An unknown error occured while trying to print the map.");
    const std::shared_ptr<MapGenerator::AGGBitmap> image = ui->mapView->getMapAsImage();
    if (!image || !image->getPixels() || image->getWidth() < 1 || image->getHeight() < 1) {
        ModalDialogs::instance().warning(this, tr("Error"), failure);
        return;
    }

    // The printer's own resolution, so that the page is not drawn at the screen's.
    QPrinter printer(QPrinter::HighResolution);
    if (!ModalDialogs::instance().execPrintDialog(&printer, nullptr))
        return;

    // Blue, green, red, alpha bytes are what Qt's 32-bit ARGB holds on this platform; the
    // map is opaque, so the page gets no transparency mask.
    const QImage picture = QImage(image->getPixels(), image->getWidth(), image->getHeight(), image->getWidth() * 4,
                                  QImage::Format_ARGB32)
                               .convertToFormat(QImage::Format_RGB32);
    const QSize placed = picture.size().scaled(printer.width(), printer.height(), Qt::KeepAspectRatio);
    const QImage sharp = printablePicture(picture, double(placed.width()) / printer.resolution());

    QPainter painter;
    // An output file that cannot be written, or a printer that went away.
    if (!painter.begin(&printer)) {
        ModalDialogs::instance().warning(this, tr("Error"), failure);
        return;
    }
    // Lossless: JPEG blurs the small print of street names.
    painter.setRenderHint(QPainter::LosslessImageRendering);
    painter.drawImage(QRect(QPoint((printer.width() - placed.width()) / 2, (printer.height() - placed.height()) / 2),
                            placed),
                      sharp);
    painter.end();
}

// ---- Web pages ----

void MainWindow::actionChangelogPressed()
{
    openWebPage(CGlobalSettings::serviceUrl(settings->updateSiteUrl, QStringLiteral("/dl/changelog.txt")));
}

void MainWindow::actionDiscussionForumPressed()
{
    openWebPage(CGlobalSettings::serviceUrl(settings->updateSiteUrl, QStringLiteral("/forum/")));
}

void MainWindow::actionAppWebsitePressed()
{
    openWebPage(CGlobalSettings::serviceUrl(settings->updateSiteUrl, QStringLiteral("/")));
}

void MainWindow::actionOpenAndroMapsWebsitePressed()
{
    openWebPage(QString::fromLatin1(kOpenAndroMapsWebsite));
}

void MainWindow::actionMobacWebsitePressed()
{
    openWebPage(QString::fromLatin1(kMobacWebsite));
}

// ---- Settings ----

void MainWindow::actionSettingsPressed()
{
    {
        SettingsDialog dialog(this);
        dialog.setWindowFlags(dialogFlags());
        // An accepted dialog has stored its values already.
        ModalDialogs::instance().execDialog(&dialog);
    }

    // Applied whatever the answer: the stored look is the one to show either way.
    if (const auto trackManager = ui->mapView->getTrackManager()) {
        const QColor& colour = settings->trackColor;
        trackManager->updateDefaultTrackColorAndWidth(colour.red(), colour.green(), colour.blue(), colour.alpha(),
                                                      settings->trackWidth);
    }
    tracksListViewSelectedRowChanged(ui->tracksListWidget->currentRow());
    ui->mapView->handleSettingsChanged();
}

// ---- Hidden test action ----

void MainWindow::testActionPressed()
{
    const std::shared_ptr<MapGenerator::LocationOverlay> location = ui->mapView->locationOverlay;
    if (!location)
        return;

    auto properties = std::make_shared<MapRenderTheme::BitmapProperties>();
    properties->src = ":/location_pos_marker.png";
    properties->scale = 1.0f;
    const std::shared_ptr<MapGenerator::AGGBitmap> marker =
        MapGenerator::AGGBitmap::getBitmapFromFile(properties, false);

    if (const std::shared_ptr<MapGenerator::Marker> position = location->positionMarker) {
        MapCore::CoreMutexLocker locker(position->mutex, __FILE__, __LINE__);
        position->bitmap = marker;
        position->centered = true;
        position->anchorBottom = false;
    }
    location->setLocation(kTestLatitude, kTestLongitude, kTestAccuracyMetres, kTestDirectionDegrees);
    if (!location->visible.load())
        location->visible.store(true);
    if (const std::shared_ptr<MapGenerator::OverlayController> overlays = ui->mapView->overlayController)
        overlays->requestRedraw();
}
