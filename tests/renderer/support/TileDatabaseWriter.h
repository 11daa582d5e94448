#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace MapGeneratorTest {

// One row of a tile database's "tiles" table: the column z holds the zoom as stored (the
// viewer's own databases store 17 - zoom level, see storedZoom).
struct TileRow {
    int64_t x;
    int64_t y;
    int64_t z;
    std::vector<unsigned char> image;
    // Stores NULL instead of the image.
    bool null = false;
};

// Writes SQLite tile databases in the layout of the viewer's tile databases, for the
// tests of the tile source, the standalone renderer, the map view and the program.
class TileDatabaseWriter {
public:
    // A database with the "tiles" table holding the rows; false when it cannot be written.
    static bool write(const std::string& path, const std::vector<TileRow>& rows);
    // An SQLite database with another table and no "tiles" table.
    static bool writeWithoutTiles(const std::string& path);
    // The z column of a zoom level in databases of map type 2.
    static int64_t storedZoom(int zoomLevel) { return 17 - zoomLevel; }
};

} // namespace MapGeneratorTest
