#include "app/CGlobalSettings.h"
#include "app/MainWindow.h"

#include <QApplication>

#include <clocale>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    // QApplication takes the numeric locale from the environment; the engine and the
    // track files read and write numbers with a full stop whatever the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    // The settings outlive the window, which saves them as it closes, and end here with
    // the engine settings they own, before the end of the process destroys anything.
    CGlobalSettings settings;
    MainWindow window;
    window.show();
    return application.exec();
}
