#pragma once

#include <QRect>
#include <QString>

#include <functional>

class QWidget;

namespace AppTest {

// Pictures of the screen for a person to look at, below the test output's app/ folder.
// They need a real (virtual) screen: the tests that take them run under xvfb-run with
// QT_QPA_PLATFORM=xcb and are skipped on the offscreen platform.
class ScreenPicture {
public:
    // Why a picture test cannot run here: no screen to grab, or a file it shows (a map)
    // is absent. Empty when it can run.
    static QString missing(const QString& neededFile = QString());
    // The real map the window pictures show, from the shared test data.
    static QString liechtensteinMap();
    // The folder the pictures go to, created when missing.
    static QString folder();
    // The whole screen, or the part of it in `area`, saved as folder()/fileName.
    static bool save(const QString& fileName, const QRect& area = QRect());
    // Shows the window at the screen's top left, gives it time to paint and saves the
    // whole screen; false when it never showed or the picture was not written.
    static bool showAndSave(QWidget* window, const QString& fileName);
    // Runs the interaction with the real dialogs instead of the installed ones; once a
    // message box is up, saves the screen as fileName and closes the box (which answers
    // its Escape choice). False when no box came up or the picture was not written.
    static bool saveWhileBoxShows(const QString& fileName, const std::function<void()>& interaction);
};

} // namespace AppTest
