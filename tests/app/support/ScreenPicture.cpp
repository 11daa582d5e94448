/*
 * Takes screen pictures for visual checks. missing says whether a test can run here, and save
 * grabs the primary screen into folder(). showAndSave and saveWhileBoxShows put a window or a
 * message box on screen before calling save.
 */
#include "app/support/ScreenPicture.h"

#include "app/ModalDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace AppTest {

QString ScreenPicture::missing(const QString& neededFile)
{
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return QStringLiteral("needs a real (virtual) screen: run under xvfb-run with QT_QPA_PLATFORM=xcb");
    if (!neededFile.isEmpty() && !QFile::exists(neededFile))
        return QStringLiteral("test data absent: ") + neededFile;
    return QString();
}

QString ScreenPicture::liechtensteinMap()
{
    return QStringLiteral(TESSELIN_TESTDATA_DIR "/maps/wahoo-tile-8-134-89-liechtenstein-v3.map");
}

QString ScreenPicture::folder()
{
    const QString output = QStringLiteral(TESSELIN_TEST_OUTPUT_DIR) + "/app";
    QDir().mkpath(output);
    return output;
}

bool ScreenPicture::save(const QString& fileName, const QRect& area)
{
    // grabWindow(0) takes the whole screen, so anything else shown appears too.
    QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(0);
    if (area.isValid())
        picture = picture.copy(area);
    return picture.save(folder() + "/" + fileName);
}

bool ScreenPicture::showAndSave(QWidget* window, const QString& fileName)
{
    // At 0, 0 the window's pixels sit at the same place in every picture.
    window->move(0, 0);
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        return false;
    // Exposed is not yet painted in full.
    QTest::qWait(300);
    return save(fileName);
}

bool ScreenPicture::saveWhileBoxShows(const QString& fileName, const std::function<void()>& interaction)
{
    // Installing nullptr brings back the real dialogs; the fake ones are held to put back.
    std::unique_ptr<ModalDialogs> installed = ModalDialogs::install(nullptr);
    bool saved = false;
    QTimer poll;
    poll.setInterval(50);
    // The timer still fires inside the box's own event loop while interaction is blocked in it.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        poll.stop();
        QTest::qWait(300);
        saved = save(fileName);
        box->close();
    });
    poll.start();
    interaction();
    // Put back whether or not a box came up.
    ModalDialogs::install(std::move(installed));
    return saved;
}

} // namespace AppTest
