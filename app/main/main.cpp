#include "app/MainWindow.h"

#include <QApplication>

#include <clocale>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    // QApplication takes the numeric locale from the environment; the engine and the
    // track files read and write numbers with a full stop whatever the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    MainWindow window;
    window.show();
    return application.exec();
}
