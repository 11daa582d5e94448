#!/bin/sh
# Renders the track display's images (app/resources/src/marker_green.svg and
# sample_pattern.svg) into the PNG files that the resource file lists, each at the size
# its SVG declares. The line pattern is laid along track lines, so its width must stay
# a power of two. Run it after changing one of the SVGs; the PNGs are committed so that
# a build needs no SVG renderer.
set -e
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/render.cpp" <<'CPP'
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 3)
        return 2;
    QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
    if (!svg.isValid() || svg.defaultSize().isEmpty())
        return 1;
    QImage image(svg.defaultSize(), QImage::Format_ARGB32);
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
for name in marker_green sample_pattern; do
    "$work/render" "app/resources/src/$name.svg" "app/resources/$name.png"
done
