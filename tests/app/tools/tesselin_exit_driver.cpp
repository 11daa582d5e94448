// Loaded into the real program (LD_PRELOAD) by the tests that start it: once the main
// window is shown, it writes "tesselin-exit-driver: window shown: <title>" to the error
// stream and chooses File > Exit, so that the program ends through its event loop as a
// person ends it, and the exit code and whatever runs at the end of the process can be
// checked. The program itself stays as it is shipped.
#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QTimer>

#include <cstdio>

namespace {

void chooseExitOnceShown()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* window = qobject_cast<QMainWindow*>(widget);
        QAction* exit = window ? window->findChild<QAction*>(QStringLiteral("actionExit")) : nullptr;
        if (exit && window->isVisible()) {
            std::fprintf(stderr, "tesselin-exit-driver: window shown: %s\n", qPrintable(window->windowTitle()));
            std::fflush(stderr);
            exit->trigger();
            return;
        }
    }
    QTimer::singleShot(50, &chooseExitOnceShown);
}

// Runs when the program creates its application object; the first look comes once its
// event loop runs.
void installDriver()
{
    QTimer::singleShot(0, &chooseExitOnceShown);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installDriver)
