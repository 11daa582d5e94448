#!/bin/sh
# Renders the program's own image sources (app/resources/src/*.svg) into the PNG files
# that the resource file lists: icons and the logo at a given size, the track display's
# marker and line pattern at the size their SVGs declare (the pattern is laid along track
# lines, so its width must stay a power of two). Run it after changing an SVG; the PNGs
# are committed so that a build needs no SVG renderer.
set -e
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/render.cpp" <<'CPP'
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
// render <svg> <png> [size]: square at the size given, else the SVG's own size.
int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 3 && argc != 4)
        return 2;
    QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
    if (!svg.isValid())
        return 1;
    QSize size = svg.defaultSize();
    if (argc == 4) {
        const int side = QString(argv[3]).toInt();
        size = QSize(side, side);
    }
    if (size.isEmpty())
        return 1;
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter);
    painter.end();
    return image.save(QString::fromLocal8Bit(argv[2]), "PNG") ? 0 : 1;
}
CPP
g++ -std=c++17 -fPIC -o "$work/render" "$work/render.cpp" $(pkg-config --cflags --libs Qt5Svg Qt5Gui)
export QT_QPA_PLATFORM=offscreen
for svg in app/resources/src/icon_*.svg; do
    name=$(basename "$svg" .svg)
    "$work/render" "$svg" "app/resources/icons/$name-01.png" 80
done
"$work/render" app/resources/src/tesselin.svg app/resources/tesselin96.png 96
"$work/render" app/resources/src/location_pos_marker.svg app/resources/location_pos_marker.png 48
for name in marker_green marker_red sample_pattern; do
    "$work/render" "app/resources/src/$name.svg" "app/resources/$name.png"
done
