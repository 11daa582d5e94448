// Takes a picture of the whole screen of the X display it runs on, for a person to
// look at what a program shows there (the offscreen platform has no screen to grab).
//
// Usage: tesselin_screengrab <delay-ms> <output.png>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <delay-ms> <output.png>\n", argv[0]);
        return 2;
    }
    const int delay = QString::fromLocal8Bit(argv[1]).toInt();
    const QString output = QString::fromLocal8Bit(argv[2]);
    int result = 1;
    QTimer::singleShot(delay, [&]() {
        QScreen* screen = QGuiApplication::primaryScreen();
        if (screen && screen->grabWindow(0).save(output, "PNG"))
            result = 0;
        else
            std::fprintf(stderr, "Cannot grab the screen into %s\n", qPrintable(output));
        QGuiApplication::quit();
    });
    application.exec();
    return result;
}
