// The main window's remaining actions on a drawn local map: saving the view as PNG and
// JPEG, printing it into a PDF, the settings dialog and what it applies, the web links,
// zooming and the hidden test action.
#include "app/CGlobalSettings.h"
#include "app/CustMapViewWidget.h"
#include "app/MainWindow.h"
#include "app/ModalDialogs.h"
#include "app/SettingsDialog.h"
#include "app/support/FakeModalDialogs.h"
#include "app/support/GuiTestEnvironment.h"
#include "app/support/MainWindowFixture.h"
#include "app/support/ScreenPicture.h"
#include "app/support/UrlRecorder.h"
#include "canvas/AGGBitmap.h"
#include "canvas/AGGPaint.h"
#include "core/MapSettings.h"
#include "mapview/LocationOverlay.h"
#include "mapview/MapScaleBar.h"
#include "mapview/MapViewPosition.h"
#include "mapview/Marker.h"
#include "trackreader/TrackManager.h"
#include "ui_MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {

using AppTest::FakeModalDialogs;
using AppTest::GuiTestEnvironment;
using AppTest::nearColour;

constexpr double kActionsLat = 46.5;
constexpr double kActionsLon = 7.5;
const QRgb kMapColour = qRgb(0xd0, 0x20, 0x20);

// The fake dialogs whose print dialog, when it answers yes, points the printer at a PDF
// file, as a person choosing "Print to file" would.
class PdfPrintingDialogs : public FakeModalDialogs {
public:
    explicit PdfPrintingDialogs(QString output) : pdf(std::move(output)) {}
    bool execPrintDialog(QPrinter* printer, QWidget* parent) override
    {
        const bool accepted = FakeModalDialogs::execPrintDialog(printer, parent);
        if (accepted && printer) {
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(pdf);
        }
        return accepted;
    }
    QString pdf;
};

// The first page of the PDF as a PNG picture at the resolution; a null image when
// pdftoppm fails.
QImage pdfPage(const QString& pdftoppm, const QString& pdf, int dpi)
{
    const QString prefix = pdf + QStringLiteral("-page");
    QProcess convert;
    convert.start(pdftoppm, {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi),
                             QStringLiteral("-singlefile"), pdf, prefix});
    if (!convert.waitForFinished(20000) || convert.exitCode() != 0) {
        ADD_FAILURE() << convert.readAllStandardError().toStdString();
        return QImage();
    }
    return QImage(prefix + QStringLiteral(".png"));
}

// A map of about 2 x 2 km that is one residential area, and a theme that fills it and
// the background red: every tile of the view is red.
class MainWindowActionsTest : public AppTest::MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        const QString mapPath = AppTest::writeOneAreaMap(folder.filePath(QStringLiteral("valley.map")),
                                                         MapCore::GeoPoint(kActionsLat, kActionsLon));
        const QString themePath =
            AppTest::writeOneColourTheme(folder.filePath(QStringLiteral("red.xml")), QStringLiteral("#d02020"));
        seed({{"lastMapType", 1}, {"lastMapDir", mapPath}, {"lastStyleDir", themePath}});
        GuiTestEnvironment::restartSettings();
    }
    void TearDown() override
    {
        window.reset();
        if (previousDialogs)
            ModalDialogs::install(std::move(previousDialogs));
        MainWindowFixture::TearDown();
    }

    // Starts and waits until the view's picture is red and no longer changes.
    void startDrawn()
    {
        start();
        ASSERT_TRUE(waitForSteadyMap([](const QImage& map) {
            return nearColour(map.pixel(map.width() / 2, map.height() / 2), kMapColour);
        })) << "the map was not drawn";
    }

    // Prints through fake dialogs that write the PDF into the test folder.
    PdfPrintingDialogs& installPdfPrinting()
    {
        auto printing = std::make_unique<PdfPrintingDialogs>(folder.filePath(QStringLiteral("page.pdf")));
        PdfPrintingDialogs& installed = *printing;
        previousDialogs = ModalDialogs::install(std::move(printing));
        return installed;
    }

    std::unique_ptr<ModalDialogs> previousDialogs;
};

TEST_F(MainWindowActionsTest, SavedImageIsTheViewAsPngOrJpegByItsName)
{
    startDrawn();
    const QImage view = drawnMap();
    const QString startFolder = settings()->lastMapSaveDir;

    struct Case {
        const char* name;
        QByteArray format;
    };
    for (const Case& c : {Case{"view.PNG", "png"}, Case{"view.jpg", "jpeg"}, Case{"view", "jpeg"}}) {
        SCOPED_TRACE(c.name);
        dialogs().reset();
        const QString path = folder.filePath(QLatin1String(c.name));
        dialogs().fileAnswers = {QStringList{path}};
        ui().actionSaveMap->trigger();

        const auto asked = dialogs().ofKind(FakeModalDialogs::Kind::SaveFile);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].title, QStringLiteral("Save map as image"));
        EXPECT_EQ(asked[0].text, startFolder);
        EXPECT_EQ(asked[0].label, QStringLiteral("(*.jpg);;(*.png)"));
        EXPECT_TRUE(dialogs().ofKind(FakeModalDialogs::Kind::MessageBox).empty());

        QImageReader reader(path);
        EXPECT_EQ(reader.format(), c.format);
        const QImage saved = reader.read().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(saved.size(), view.size());
        if (c.format == "png") {
            EXPECT_TRUE(saved == view) << "PNG holds the view pixel for pixel";
            continue;
        }
        // JPEG of quality 100: close everywhere, also at the scale bar's edges.
        double sum = 0.0;
        int worst = 0;
        for (int y = 0; y < view.height(); ++y) {
            for (int x = 0; x < view.width(); ++x) {
                const QRgb a = view.pixel(x, y);
                const QRgb b = saved.pixel(x, y);
                for (const int d : {qRed(a) - qRed(b), qGreen(a) - qGreen(b), qBlue(a) - qBlue(b)}) {
                    sum += std::abs(d);
                    worst = std::max(worst, std::abs(d));
                }
            }
        }
        EXPECT_LT(sum / (3.0 * view.width() * view.height()), 1.5);
        EXPECT_LT(worst, 64);
    }
    EXPECT_EQ(settings()->lastMapSaveDir, startFolder) << "the save folder is not remembered";
}

TEST_F(MainWindowActionsTest, FailedSaveWarnsAndCancelledSaveDoesNothing)
{
    startDrawn();
    ui().actionSaveMap->trigger();
    EXPECT_TRUE(dialogs().ofKind(FakeModalDialogs::Kind::MessageBox).empty()) << "cancelled";

    dialogs().fileAnswers = {QStringList{folder.filePath(QStringLiteral("missing/folder/view.png"))}};
    ui().actionSaveMap->trigger();
    const auto boxes = dialogs().ofKind(FakeModalDialogs::Kind::MessageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, QStringLiteral("Error"));
    EXPECT_EQ(boxes[0].icon, QMessageBox::Warning);
    EXPECT_EQ(boxes[0].buttons, QMessageBox::Ok);
}

// The printed page, turned into a picture, shows the map scaled to the printable width
// and centred between equal white bands above and below.
TEST_F(MainWindowActionsTest, PrintedPdfShowsTheMapCentredOnThePage)
{
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (pdftoppm.isEmpty())
        GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
    startDrawn();
    PdfPrintingDialogs& printing = installPdfPrinting();

    printing.printAnswers = {false};
    ui().actionPrintMap->trigger();
    EXPECT_FALSE(QFile::exists(printing.pdf)) << "cancelled";

    printing.printAnswers = {true};
    ui().actionPrintMap->trigger();
    ASSERT_EQ(printing.ofKind(FakeModalDialogs::Kind::Print).size(), 2u);
    EXPECT_TRUE(printing.ofKind(FakeModalDialogs::Kind::MessageBox).empty());
    ASSERT_TRUE(QFile::exists(printing.pdf));

    const QImage page = pdfPage(pdftoppm, printing.pdf, 72);
    ASSERT_FALSE(page.isNull());

    EXPECT_LT(page.width(), page.height()) << "a portrait page";
    EXPECT_TRUE(nearColour(page.pixel(page.width() / 2, page.height() / 2), kMapColour, 12));
    const auto white = [&page](int x, int y) { return nearColour(page.pixel(x, y), qRgb(255, 255, 255), 6); };
    const int middleX = page.width() / 2;
    int top = 0;
    while (top < page.height() && white(middleX, top))
        ++top;
    int bottom = page.height() - 1;
    while (bottom > top && white(middleX, bottom))
        --bottom;
    const int middleY = (top + bottom) / 2;
    int left = 0;
    while (left < page.width() && white(left, middleY))
        ++left;
    int right = page.width() - 1;
    while (right > left && white(right, middleY))
        --right;

    const QImage view = drawnMap();
    const double printedAspect = double(right - left + 1) / double(bottom - top + 1);
    EXPECT_NEAR(printedAspect, double(view.width()) / view.height(), 0.03) << "aspect ratio kept";
    EXPECT_NEAR(top, page.height() - 1 - bottom, 2) << "centred vertically";
    EXPECT_NEAR(left, page.width() - 1 - right, 2) << "centred horizontally";
    EXPECT_GT(right - left, page.width() * 3 / 4) << "as wide as the printable area";
}

// The map's picture in the PDF: how it is stored, as pdfimages lists it, and its pixels.
struct PrintedPicture {
    int width = 0;
    int height = 0;
    QString encoding;
    int ppi = 0;
    QImage pixels;
};

PrintedPicture printedPicture(const QString& pdf)
{
    PrintedPicture picture;
    const QString pdfimages = QStandardPaths::findExecutable(QStringLiteral("pdfimages"));
    QProcess list;
    list.start(pdfimages, {QStringLiteral("-list"), pdf});
    if (!list.waitForFinished(20000) || list.exitCode() != 0) {
        ADD_FAILURE() << list.readAllStandardError().toStdString();
        return picture;
    }
    // page num type width height color comp bpc enc interp object ID x-ppi y-ppi size ratio
    const QStringList rows = QString::fromLatin1(list.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    if (rows.size() != 3) {
        ADD_FAILURE() << "one picture expected:\n" << rows.join('\n').toStdString();
        return picture;
    }
    const QStringList fields = rows[2].simplified().split(' ');
    picture.width = fields.value(3).toInt();
    picture.height = fields.value(4).toInt();
    picture.encoding = fields.value(8);
    picture.ppi = fields.value(12).toInt();

    QProcess extract;
    extract.start(pdfimages, {QStringLiteral("-png"), pdf, pdf + QStringLiteral("-picture")});
    if (!extract.waitForFinished(20000) || extract.exitCode() != 0) {
        ADD_FAILURE() << extract.readAllStandardError().toStdString();
        return picture;
    }
    picture.pixels = QImage(pdf + QStringLiteral("-picture-000.png")).convertToFormat(QImage::Format_RGB32);
    return picture;
}

// The page carries the view's own pixels (here the red map and the scale bar's text) at
// 300 pixels per inch or more, each repeated as a block and stored without lossy
// compression, so small text prints as sharp as the screen shows it.
TEST_F(MainWindowActionsTest, PrintedMapIsStoredSharpAndLossless)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdfimages")).isEmpty())
        GTEST_SKIP() << "pdfimages (poppler-utils) is not installed";
    startDrawn();
    PdfPrintingDialogs& printing = installPdfPrinting();
    printing.printAnswers = {true};
    const auto image = mapView()->getMapAsImage();
    ASSERT_TRUE(image);
    const QImage view = QImage(image->getPixels(), image->getWidth(), image->getHeight(), QImage::Format_ARGB32)
                            .convertToFormat(QImage::Format_RGB32);
    ui().actionPrintMap->trigger();
    ASSERT_TRUE(QFile::exists(printing.pdf));

    const PrintedPicture printed = printedPicture(printing.pdf);
    EXPECT_GE(printed.ppi, 300);
    EXPECT_NE(printed.encoding, QStringLiteral("jpeg"));
    ASSERT_GT(view.width(), 0);
    const int factor = printed.width / view.width();
    ASSERT_GE(factor, 1);
    EXPECT_EQ(printed.width, factor * view.width());
    EXPECT_EQ(printed.height, factor * view.height());
    ASSERT_EQ(printed.pixels.size(), QSize(printed.width, printed.height));
    EXPECT_TRUE(printed.pixels == view.scaled(view.size() * factor, Qt::IgnoreAspectRatio, Qt::FastTransformation))
        << "the view's pixels, each a block of " << factor << " x " << factor;
}

// For a person to look at: a real map in the default style, printed. Rendering a real
// map is slow under the sanitizers, so this runs only on a (virtual) X server:
// xvfb-run -a -s "-screen 0 1280x800x24" env QT_QPA_PLATFORM=xcb <this test>.
TEST_F(MainWindowActionsTest, PrintedPageOfARealMap)
{
    const QString map = AppTest::ScreenPicture::liechtensteinMap();
    if (const QString missing = AppTest::ScreenPicture::missing(map); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (pdftoppm.isEmpty())
        GTEST_SKIP() << "needs pdftoppm (poppler-utils)";
    {
        QSettings store{QString::fromLatin1(CGlobalSettings::ORGANIZATION_NAME),
                        QString::fromLatin1(CGlobalSettings::APPLICATION_NAME)};
        store.setValue(QStringLiteral("lastMapDir"), map);
        store.remove(QStringLiteral("lastStyleDir"));
        store.setValue(QStringLiteral("positionIsDefined"), true);
        store.setValue(QStringLiteral("mapLatitude"), 47.141);
        store.setValue(QStringLiteral("mapLongitude"), 9.521);
        store.setValue(QStringLiteral("mapZoom"), 14);
        store.sync();
    }
    GuiTestEnvironment::restartSettings();
    start();
    // Drawn once the picture stops changing for a while.
    waitForSteadyMap([](const QImage&) { return true; }, 5);
    PdfPrintingDialogs& printing = installPdfPrinting();
    printing.printAnswers = {true};
    ui().actionPrintMap->trigger();
    const QImage page = pdfPage(pdftoppm, printing.pdf, 110);
    ASSERT_FALSE(page.isNull());
    EXPECT_TRUE(page.save(AppTest::ScreenPicture::folder() + "/printed_page.png"));

    // The middle of the map as the screen shows it, and the same part of the page at
    // 300 dpi, to compare the small print.
    const QImage view = drawnMap();
    const QImage fine = pdfPage(pdftoppm, printing.pdf, 300);
    ASSERT_FALSE(fine.isNull());
    // Page pixels per screen pixel: the map's printed width along the page's middle row.
    const auto white = [&fine](int x) { return nearColour(fine.pixel(x, fine.height() / 2), qRgb(255, 255, 255), 6); };
    int left = 0;
    while (left < fine.width() - 1 && white(left))
        ++left;
    int right = fine.width() - 1;
    while (right > left && white(right))
        --right;
    const double scale = double(right - left + 1) / view.width();
    const QRect onScreen(view.width() / 2 - 200, view.height() / 2 - 120, 400, 240);
    EXPECT_TRUE(view.copy(onScreen).save(AppTest::ScreenPicture::folder() + "/printed_page_crop_screen.png"));
    const QPoint centre(fine.width() / 2, fine.height() / 2);
    const QSize size(int(onScreen.width() * scale), int(onScreen.height() * scale));
    EXPECT_TRUE(fine.copy(QRect(centre - QPoint(size.width() / 2, size.height() / 2), size))
                    .save(AppTest::ScreenPicture::folder() + "/printed_page_crop_300dpi.png"));
}

TEST_F(MainWindowActionsTest, PrintingWithoutAPictureWarnsAndAsksNothing)
{
    // Not shown: the view has no size and so no picture yet.
    window = std::make_unique<MainWindow>();
    dialogs().printAnswers = {true};
    ui().actionPrintMap->trigger();
    EXPECT_TRUE(dialogs().ofKind(FakeModalDialogs::Kind::Print).empty());
    const auto boxes = dialogs().ofKind(FakeModalDialogs::Kind::MessageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, QStringLiteral("Error"));
    EXPECT_EQ(boxes[0].text, QStringLiteral("An unknown error occured while trying to print the map."));
}

TEST_F(MainWindowActionsTest, PrintToAnUnwritableFileWarns)
{
    startDrawn();
    PdfPrintingDialogs& printing = installPdfPrinting();
    printing.pdf = folder.filePath(QStringLiteral("missing/folder/page.pdf"));
    printing.printAnswers = {true};
    ui().actionPrintMap->trigger();
    const auto boxes = printing.ofKind(FakeModalDialogs::Kind::MessageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, QStringLiteral("Error"));
}

TEST_F(MainWindowActionsTest, WebEntriesOpenTheirPages)
{
    start();
    struct Case {
        QAction* action;
        const char* url;
    };
    const Case cases[] = {
        {ui().actionChangelog, "http://127.0.0.1:1/dl/changelog.txt"},
        {ui().actionTesselin_Map_support_forum, "http://127.0.0.1:1/forum/"},
        {ui().actionApp_website, "http://127.0.0.1:1/"},
        {ui().actionOpenAndroMaps_website, "https://www.openandromaps.org/"},
        {ui().actionMOBAC_website, "https://mobac.sourceforge.io/"},
    };
    for (const Case& c : cases) {
        GuiTestEnvironment::urls().urls.clear();
        c.action->trigger();
        ASSERT_EQ(GuiTestEnvironment::urls().urls.size(), 1) << c.url;
        EXPECT_EQ(GuiTestEnvironment::urls().urls.front(), QUrl(QString::fromLatin1(c.url)));
    }
}

TEST_F(MainWindowActionsTest, SettingsDialogIsAppliedEvenWhenCancelled)
{
    start();
    // As if stored by an earlier change.
    settings()->trackColor = QColor(1, 2, 3, 200);
    settings()->trackWidth = 6.0f;
    Qt::WindowFlags flags;
    QString title;
    dialogs().dialogAnswers.push_back([&](QDialog* dialog) {
        flags = dialog->windowFlags();
        title = dialog->windowTitle();
        return int(QDialog::Rejected);
    });
    ui().actionSettings->trigger();
    EXPECT_EQ(title, QStringLiteral("Settings"));
    EXPECT_FALSE(flags & (Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint | Qt::WindowContextHelpButtonHint));

    const auto paint = mapView()->getTrackManager()->defaultTrackPaint;
    EXPECT_EQ(static_cast<unsigned>(paint->getColor()), 0x010203C8u);
    EXPECT_FLOAT_EQ(paint->getStrokeWidth(), 6.0f * MapCore::MapSettings::getScaleFactor());
    EXPECT_TRUE(window->findChildren<SettingsDialog*>().isEmpty()) << "the dialog is gone";
}

TEST_F(MainWindowActionsTest, AcceptedSettingsReachTheScaleBar)
{
    start();
    ASSERT_FALSE(mapView()->mapScaleBar->imperialUnits.load());
    dialogs().dialogAnswers.push_back([](QDialog* dialog) {
        dialog->findChild<QCheckBox*>(QStringLiteral("cbxMetricUnits"))->setChecked(false);
        dialog->findChild<QCheckBox*>(QStringLiteral("cbxClearCacheOnExit"))->setChecked(true);
        dialog->accept();
        return int(QDialog::Accepted);
    });
    ui().actionSettings->trigger();
    EXPECT_TRUE(mapView()->mapScaleBar->imperialUnits.load());
    EXPECT_FALSE(CGlobalSettings::engineSettings()->persistentMapCache);
}

TEST_F(MainWindowActionsTest, ZoomEntriesStepOneLevelWithinTheLimit)
{
    startDrawn();
    const auto position = mapView()->getMapViewPosition();
    const auto waitForZoom = [&position](int level) {
        QElapsedTimer timer;
        timer.start();
        while (position->getZoomLevel() != level && timer.elapsed() < GuiTestEnvironment::waitMs())
            QTest::qWait(20);
        return int(position->getZoomLevel());
    };
    ui().actionZoomIn->trigger();
    EXPECT_EQ(waitForZoom(16), 16);
    ui().actionZoomOut->trigger();
    EXPECT_EQ(waitForZoom(15), 15);

    const int highest = mapView()->getZoomLevelMax();
    position->setZoomLevel(static_cast<unsigned char>(highest));
    ui().actionZoomIn->trigger();
    QTest::qWait(400);
    EXPECT_EQ(position->getZoomLevel(), highest);
}

// The status bar follows the view whatever changed it, not only the pointer: the zoom
// button, the zoom key's animation and "Go"; positions near the zero lines are plain
// decimals.
TEST_F(MainWindowActionsTest, StatusBarFollowsEveryZoomAndMove)
{
    startDrawn();
    QLabel* status = mapView()->statusLabel;
    ASSERT_TRUE(status);
    const auto shows = [status](const QString& start) {
        return QTest::qWaitFor([&] { return status->text().startsWith(start); }, GuiTestEnvironment::waitMs());
    };
    ui().actionZoomIn->trigger();
    EXPECT_TRUE(shows("Zoom: 16, ")) << status->text().toStdString();
    QTest::keyClick(mapView(), Qt::Key_Plus);
    EXPECT_TRUE(shows("Zoom: 17, ")) << status->text().toStdString();

    ui().edtLatitude->setText("0.0000053644180298");
    ui().edtLongitude->setText("-0.00002");
    QTest::mouseClick(ui().btnGotoGPSLocation, Qt::LeftButton);
    const QRegularExpression plain("^Zoom: 17, Lat: (-?\\d+(?:\\.\\d+)?), Lon: (-?\\d+(?:\\.\\d+)?)$");
    ASSERT_TRUE(QTest::qWaitFor([&] { return status->text().contains("Lon: -0.0000"); }, GuiTestEnvironment::waitMs()))
        << status->text().toStdString();
    const QRegularExpressionMatch match = plain.match(status->text());
    ASSERT_TRUE(match.hasMatch()) << status->text().toStdString();
    // The centre pixel, within a pixel of zoom 17 (360 / 2^25 degrees) of the place.
    EXPECT_NEAR(match.captured(1).toDouble(), 0.0000053644180298, 2e-5);
    EXPECT_NEAR(match.captured(2).toDouble(), -0.00002, 2e-5);
}

TEST_F(MainWindowActionsTest, TestEntryShowsThePositionMarker)
{
    start();
    ui().actionTest->trigger();
    const auto location = mapView()->locationOverlay;
    ASSERT_TRUE(location);
    EXPECT_TRUE(location->visible.load());
    const auto marker = location->positionMarker;
    ASSERT_TRUE(marker);
    ASSERT_TRUE(marker->bitmap) << "the marker image is a resource of the program";
    EXPECT_EQ(marker->bitmap->getWidth(), 48);
    EXPECT_EQ(marker->bitmap->getHeight(), 48);
    EXPECT_TRUE(marker->centered);
    EXPECT_FALSE(marker->anchorBottom);
    EXPECT_NEAR(marker->position.latitude, 48.182, 1e-9);
    EXPECT_NEAR(marker->position.longitude, 16.3499, 1e-9);

    // A picture of the marker for a person to look at.
    mapView()->getMapViewPosition()->setCenter(MapCore::GeoPoint(48.182, 16.3499));
    mapView()->redraw();
    QTest::qWait(500);
    EXPECT_TRUE(mapView()->grab().save(AppTest::ScreenPicture::folder() + "/test_action_marker.png"));
}

} // namespace
