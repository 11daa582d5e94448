#!/bin/sh
# Renders the program's own icon sources (app/resources/src/*.svg) into the PNG files
# that the resource file lists. Run it after changing an SVG; the PNGs are committed so
# that a build needs no SVG renderer.
set -e
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/render.cpp" <<'CPP'
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>
int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 4)
        return 2;
    const int size = QString(argv[3]).toInt();
    QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
    if (!svg.isValid() || size <= 0)
        return 1;
    QImage image(size, size, QImage::Format_ARGB32);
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
