#pragma once

#include <QColor>
#include <QString>

#include <cstdint>
#include <string>

namespace AppTest {

// SQLite tile databases for the map widget tests: the tiles within `reach` of
// (centerX, centerY) at one zoom level, each a PNG in its own colour with its tile
// numbers written on it. The database stores 17 minus the zoom level.
class SampleTileDatabase {
public:
    static QColor colourOf(int64_t tileX, int64_t tileY);
    // Returns the path as UTF-8; reach -1 gives the table without tiles.
    static std::string write(const QString& path, int64_t centerX, int64_t centerY, uint8_t zoom, int reach);
};

} // namespace AppTest
