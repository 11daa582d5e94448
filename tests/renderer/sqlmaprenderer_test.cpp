// The SQLite tile source over databases made here: zoom conventions, PNG and JPEG
// images, missing, broken and oversized rows, and files that are not tile databases.
#include "canvas/AGGBitmap.h"
#include "core/SqliteDatabase.h"
#include "core/support/RepeatingTreeDatabase.h"
#include "renderer/SQLMapRenderer.h"
#include "renderer/support/RenderTestSupport.h"
#include "renderer/support/TileDatabaseWriter.h"
#include "rendertheme/support/ScopedMapSettings.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <limits>
#include <sys/stat.h>

using namespace MapGenerator;
using MapGeneratorTest::Pixels;
using MapGeneratorTest::RenderFixtures;
using MapGeneratorTest::Rgba;

namespace {

// Pure colours, so a decoded tile can be checked by an exact pixel count; only the JPEG case needs
// a tolerance.
const Rgba SQL_RED{255, 0, 0, 255};
const Rgba SQL_GREEN{0, 255, 0, 255};
const Rgba SQL_BLUE{0, 0, 255, 255};

using Row = MapGeneratorTest::TileRow;

// A square of one colour, encoded by Qt as JPEG at quality 95. JPEG is lossy, so colours come back
// only close to the ones asked for.
std::vector<unsigned char> jpeg(int size, Rgba colour)
{
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(QColor(colour.r, colour.g, colour.b));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 95);
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

// A PNG followed by zeros up to `length` bytes, which no decoder reads.
std::vector<unsigned char> padded(std::vector<unsigned char> png, size_t length)
{
    // The image still decodes; only its byte length changes, which is what the MAX_VALUE_BYTES
    // cases test.
    png.resize(length, 0);
    return png;
}

bool fileExists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// Overwrites the page with bytes no page holds, as a failing disk or a broken copy leaves
// one: the middle leaf of the table or index (in the order of its keys), or, with
// `root`, the page its tree starts at. False when the file has no such page.
bool damagePage(const std::string& path, const std::string& object, bool root = false)
{
    // The database is opened in its own scope, so it is closed again before the raw bytes are
    // overwritten.
    int64_t page = 0;
    int64_t pageSize = 0;
    {
        MapCore::SqliteDatabase db;
        if (!db.open(path, MapCore::SqliteDatabase::OpenMode::ReadOnly).ok())
            return false;
        MapCore::SqliteStatement size = db.prepare("PRAGMA page_size");
        if (!size.step().isRow())
            return false;
        pageSize = size.columnInt64(0);
        MapCore::SqliteStatement pages =
            db.prepare(root ? "SELECT rootpage FROM sqlite_master WHERE name=?1"
                            : "SELECT pageno FROM dbstat WHERE name=?1 AND pagetype='leaf'");
        pages.bindText(1, object);
        std::vector<int64_t> found;
        while (pages.step().isRow())
            found.push_back(pages.columnInt64(0));
        if (found.empty())
            return false;
        // The middle entry is taken. With found = {5, 9, 12}, page 9 is damaged.
        page = found[found.size() / 2];
    }
    // Opened for both input and output so the rest of the file is kept; output alone would
    // truncate it.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    // SQLite numbers pages from 1. Page 3 with 4096-byte pages starts at byte 8192.
    file.seekp((page - 1) * pageSize);
    const std::string garbage(static_cast<size_t>(pageSize), '\xff');
    file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    // False when the seek or the write failed.
    return file.good();
}

// Each test writes its databases into its own temporary folder.
class SqlTiles : public ::testing::Test {
protected:
    // A tile database with the given rows; the table is left out when rows is null.
    std::string database(const std::string& name, const std::vector<Row>* rows)
    {
        const std::string path = folder.path() + name;
        // A null rows pointer gives a database without a tiles table, one of the files the
        // renderer must refuse.
        if (rows == nullptr)
            EXPECT_TRUE(MapGeneratorTest::TileDatabaseWriter::writeWithoutTiles(path));
        else
            EXPECT_TRUE(MapGeneratorTest::TileDatabaseWriter::write(path, *rows));
        return path;
    }

    // A database made by `create`, then `insert` with an 8-pixel red PNG for its parameter.
    std::string madeBy(const std::string& name, const std::string& create, const std::string& insert)
    {
        const std::string path = folder.path() + name;
        MapCore::SqliteDatabase db;
        EXPECT_TRUE(db.open(path).ok() && db.exec(create).ok());
        MapCore::SqliteStatement statement = db.prepare(insert);
        const std::vector<unsigned char> png = MapGeneratorTest::solidPng(8, 8, SQL_RED);
        EXPECT_TRUE(statement.bindBlob(1, png.data(), png.size()).ok() && statement.execute().ok());
        return path;
    }

    std::shared_ptr<MapGeneratorJob> job(int64_t x, int64_t y, uint8_t zoom)
    {
        // No theme: this source draws the images stored in the database.
        return RenderFixtures::job(MapCore::Tile(x, y, zoom), nullptr);
    }

    MapGeneratorTest::CanvasServices services;
    MapGeneratorTest::TemporaryFolder folder;
};

struct RangeCase {
    const char* what;
    SQLMapRenderer::MapType type;
    std::vector<int64_t> storedZooms;
    int maxZoom;
    int startZoom;
};

// For MAP_TYPE_SQLITE_TILES, the zoom is 17 minus the stored z. Stored 3, 5, 9 gives a maximum of
// 17 - 3 = 14 and a start of 17 - 9 = 8. Direct types use z as it is. Results are clamped to
// 2..22, and the 64-bit extremes clamp without overflowing: stored INT64_MIN with 5 gives 22 and
// 12.
TEST_F(SqlTiles, ZoomRangeFromTheStoredZooms)
{
    const auto I = SQLMapRenderer::MAP_TYPE_SQLITE_TILES;
    const auto D = SQLMapRenderer::MAP_TYPE_VECTOR_FILE;
    const RangeCase cases[] = {
        {"type 2, stored 3..9", I, {3, 5, 9}, 14, 8},
        {"direct, 3..9", D, {3, 9}, 9, 3},
        {"type 2, zoom 0 and 1 start at 2", I, {16, 17}, 1, 2},
        {"direct, zoom 1 starts at 2", D, {1, 4}, 4, 2},
        {"type 2, empty table reads 0", I, {}, 17, 17},
        {"type 2, zooms beyond 22 clamp", I, {-10, 40}, 22, 2},
        {"direct, zooms beyond 22 clamp", D, {-3, 30}, 22, 2},
        {"type 2, smallest 64-bit zoom", I, {std::numeric_limits<int64_t>::min(), 5}, 22, 12},
        {"type 2, largest 64-bit zoom", I, {std::numeric_limits<int64_t>::max(), 5}, 12, 2},
        {"direct, extreme 64-bit zooms", D, {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()}, 22, 2},
    };
    // Gives each case a file of its own.
    int n = 0;
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Row> rows;
        for (int64_t z : c.storedZooms) {
            rows.push_back({0, 0, z, MapGeneratorTest::solidPng(4, 4, SQL_RED)});
        }
        SQLMapRenderer renderer(c.type);
        EXPECT_EQ(renderer.mapType, c.type);
        ASSERT_TRUE(renderer.setDatabase(database("range" + std::to_string(n++) + ".db", &rows)));
        EXPECT_EQ(renderer.getZoomLevelMax(), c.maxZoom);
        EXPECT_EQ(renderer.getStartZoomLevel(), c.startZoom);
    }
}

TEST_F(SqlTiles, BeforeOpening)
{
    // Values served before any database is opened. The job fails without touching a pixel.
    SQLMapRenderer renderer(SQLMapRenderer::MAP_TYPE_SQLITE_TILES);
    EXPECT_EQ(renderer.getStartZoomLevel(), 0);
    EXPECT_EQ(renderer.getZoomLevelMax(), 8);
    EXPECT_EQ(renderer.getStartPoint(), MapCore::GeoPoint(48.8, 16.2));
    auto bitmap = RenderFixtures::tileBitmap();
    EXPECT_FALSE(renderer.executeJob(job(0, 0, 2), bitmap));
    EXPECT_EQ(Pixels::count(*bitmap, RenderFixtures::UNTOUCHED), 256u * 256u);
}

struct TileCase {
    const char* what;
    int64_t x, y;
    uint8_t zoom;
    bool drawn;
    Rgba colour;
    int tolerance;
};

TEST_F(SqlTiles, TilesOfBothConventions)
{
    // Stored z is 17 minus the zoom. Rows of bad bytes, an empty blob and the row the cases call
    // NULL image must all draw nothing. A stored z of -1 means zoom 18.
    const std::vector<Row> inverted = {
        {4, 7, 5, MapGeneratorTest::solidPng(256, 256, SQL_RED)},   // zoom 12
        {4, 7, 6, MapGeneratorTest::solidPng(256, 256, SQL_BLUE)},  // zoom 11
        {8, 14, 4, jpeg(256, SQL_GREEN)},                           // zoom 13
        {1, 1, 5, {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'}},
        {2, 2, 5, {}},
        {3, 3, 5, {}, true},
        {5, 5, -1, MapGeneratorTest::solidPng(16, 16, SQL_BLUE)},   // zoom 18, stored below 0
        {6, 6, 5, padded(MapGeneratorTest::solidPng(256, 256, SQL_RED), SQLMapRenderer::MAX_VALUE_BYTES)},
        {7, 7, 5, padded(MapGeneratorTest::solidPng(256, 256, SQL_RED), SQLMapRenderer::MAX_VALUE_BYTES + 1)},
    };
    // The same x and y at stored 12 and 5: with the direct type each is looked up at its own zoom,
    // not at 17 minus it.
    const std::vector<Row> direct = {
        {4, 7, 12, MapGeneratorTest::solidPng(256, 256, SQL_GREEN)},
        {4, 7, 5, MapGeneratorTest::solidPng(256, 256, SQL_BLUE)},
    };
    struct Source {
        SQLMapRenderer::MapType type;
        std::vector<Row> rows;
        std::vector<TileCase> cases;
    };
    const Source sources[] = {
        {SQLMapRenderer::MAP_TYPE_SQLITE_TILES,
         inverted,
         {
             {"png, stored 17 - zoom", 4, 7, 12, true, SQL_RED, 0},
             {"the same tile one zoom up", 4, 7, 11, true, SQL_BLUE, 0},
             {"jpeg", 8, 14, 13, true, SQL_GREEN, 8},
             {"small image scaled up", 5, 5, 18, true, SQL_BLUE, 0},
             {"missing row", 4, 8, 12, false, {}, 0},
             {"garbage blob", 1, 1, 12, false, {}, 0},
             {"empty blob", 2, 2, 12, false, {}, 0},
             {"NULL image", 3, 3, 12, false, {}, 0},
             {"image of as many bytes as a value may have", 6, 6, 12, true, SQL_RED, 0},
             {"image of one byte more", 7, 7, 12, false, {}, 0},
         }},
        {SQLMapRenderer::MAP_TYPE_VECTOR_FILE,
         direct,
         {
             {"stored zoom as is", 4, 7, 12, true, SQL_GREEN, 0},
             {"no inversion", 4, 7, 5, true, SQL_BLUE, 0},
         }},
    };
    int n = 0;
    for (const Source& source : sources) {
        SQLMapRenderer renderer(source.type);
        ASSERT_TRUE(renderer.setDatabase(database("tiles" + std::to_string(n++) + ".db", &source.rows)));
        for (const TileCase& c : source.cases) {
            SCOPED_TRACE(c.what);
            auto bitmap = RenderFixtures::tileBitmap();
            // The return value must match `drawn`. A drawn tile is filled entirely, even by the
            // 16-pixel image. A refused one is left untouched.
            EXPECT_EQ(renderer.executeJob(job(c.x, c.y, c.zoom), bitmap), c.drawn);
            if (c.drawn) {
                EXPECT_EQ(Pixels::count(*bitmap, c.colour, c.tolerance), 256u * 256u) << Pixels::at(*bitmap, 9, 9);
            } else {
                EXPECT_EQ(Pixels::count(*bitmap, RenderFixtures::UNTOUCHED), 256u * 256u);
            }
        }
    }
}

TEST_F(SqlTiles, ImagesFollowTheScaledTileSize)
{
    // A scale of 1.5 makes tiles 384 pixels wide. Stored z 17 is zoom 0, and the 256-pixel PNG is
    // scaled to fill all 384 × 384.
    const MapRenderThemeTest::ScopedMapSettings settings(1.5f);
    const std::vector<Row> rows = {{0, 0, 17, MapGeneratorTest::solidPng(256, 256, SQL_RED)}};
    SQLMapRenderer renderer(SQLMapRenderer::MAP_TYPE_SQLITE_TILES);
    ASSERT_TRUE(renderer.setDatabase(database("scaled.db", &rows)));
    auto bitmap = RenderFixtures::tileBitmap();
    ASSERT_EQ(bitmap->getWidth(), 384);
    EXPECT_TRUE(renderer.executeJob(job(0, 0, 0), bitmap));
    EXPECT_EQ(Pixels::count(*bitmap, SQL_RED), 384u * 384u);
}

TEST_F(SqlTiles, FilesThatAreNoTileDatabaseFailAndChangeNothing)
{
    // Stored 5 and 3 give zooms 12 and 14. These are the range the checks below expect to survive
    // every failed open.
    const std::vector<Row> rows = {{4, 7, 5, MapGeneratorTest::solidPng(8, 8, SQL_RED)}, {0, 0, 3, {}}};
    const std::string good = database("good.db", &rows);
    const std::string noTable = database("notable.db", nullptr);
    // 4096 bytes without the SQLite header.
    const std::string garbage = folder.write("garbage.db", std::string(4096, 'x'));
    const std::string missing = folder.path() + "missing.db";
    // Opening reads the zoom of every row, and a tile read its image: computed, either
    // may cost what its expression asks.
    const std::string computedImage =
        madeBy("computedimage.db", "CREATE TABLE tiles (x INTEGER, y INTEGER, z INTEGER, s INTEGER, stored BLOB, "
                                   "image BLOB AS (stored))",
               "INSERT INTO tiles (x, y, z, s, stored) VALUES (4, 7, 5, 0, ?)");
    const std::string computedZoom =
        madeBy("computedzoom.db", "CREATE TABLE tiles (x INTEGER, y INTEGER, s INTEGER, image BLOB, z AS (s + 5))",
               "INSERT INTO tiles (x, y, s, image) VALUES (4, 7, 0, ?)");
    // A broken tree of 7.5 MB that gives 540 million rows (some 40 s to open): opening stops
    // at the bound of a statement's steps.
    const std::string repeatingTree = folder.path() + "repeatingtree.db";
    ASSERT_TRUE(TestSupport::RepeatingTreeDatabase::write(
        repeatingTree, "tiles",
        "CREATE TABLE tiles (x INTEGER, y INTEGER, z INTEGER, s INTEGER, image BLOB);"
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 399999) "
        "INSERT INTO tiles SELECT i, i, i % 18, 0, NULL FROM n",
        8192, 1000));

    // A file that is an SQLite database but damaged from its first page on.
    const std::string schemaPage = database("schemapage.db", &rows);
    {
        // Past the 100-byte file header, so the file is still recognised as SQLite. The next 3996
        // bytes, up to byte 4096, are overwritten, and the schema stored there is lost.
        std::fstream file(schemaPage, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(100);
        const std::string overwritten(3996, '\xff');
        file.write(overwritten.data(), static_cast<std::streamsize>(overwritten.size()));
    }

    // The good database is opened first. Each failed open below must leave it serving.
    SQLMapRenderer renderer(SQLMapRenderer::MAP_TYPE_SQLITE_TILES);
    ASSERT_TRUE(renderer.setDatabase(good));
    // Reasons are compared by their beginning only, so the text the database adds after the prefix
    // may vary.
    const std::string noTiles = SQLMapRenderer::NO_TILE_DATABASE;
    const std::string damaged = SQLMapRenderer::DAMAGED_TILE_DATABASE;
    const struct {
        std::string path;
        std::string whyNot; // its beginning
    } failures[] = {
        {noTable, noTiles},
        {garbage, noTiles},
        {missing, noTiles},
        {"", noTiles},
        {computedImage, noTiles},
        {computedZoom, noTiles},
        {repeatingTree, damaged + "more than "},
        {schemaPage, damaged + "database disk image is malformed"},
    };
    for (const auto& failure : failures) {
        const std::string& path = failure.path;
        SCOPED_TRACE(path);
        std::string whyNot;
        EXPECT_FALSE(renderer.setDatabase(path, &whyNot));
        EXPECT_EQ(whyNot.substr(0, failure.whyNot.size()), failure.whyNot);
        // The database opened before still serves, with its zoom range.
        EXPECT_EQ(renderer.getZoomLevelMax(), 17 - 3);
        EXPECT_EQ(renderer.getStartZoomLevel(), 17 - 5);
        auto bitmap = RenderFixtures::tileBitmap();
        // Stored 5 at 4,7 is zoom 12. Its 8-pixel red image is scaled, so pixel 100,100 is red.
        EXPECT_TRUE(renderer.executeJob(job(4, 7, 12), bitmap));
        EXPECT_EQ(Pixels::at(*bitmap, 100, 100), SQL_RED);
    }
    // Opening never creates a file.
    EXPECT_FALSE(fileExists(missing));

    // A fresh source that could not open anything serves nothing.
    SQLMapRenderer fresh(SQLMapRenderer::MAP_TYPE_SQLITE_TILES);
    // A failed first open leaves the defaults, such as a maximum zoom of 8.
    EXPECT_FALSE(fresh.setDatabase(noTable));
    EXPECT_FALSE(fresh.isOpen());
    EXPECT_EQ(fresh.getZoomLevelMax(), 8);

    // After destroy the source is closed and refuses jobs.
    renderer.destroy();
    EXPECT_FALSE(renderer.isOpen());
    auto bitmap = RenderFixtures::tileBitmap();
    EXPECT_FALSE(renderer.executeJob(job(4, 7, 12), bitmap));
}

// A file damaged on the way of the zoom range (a leaf of the key's index, or of a table
// without a key) opens with the zooms of the rows that can be read and draws the tiles it
// can reach; one of which nothing can be read is refused as damaged, not as no tile
// database.
TEST_F(SqlTiles, APartlyDamagedFileOpensWithWhatCanBeRead)
{
    // 3,000 tiles of zoom levels 8 to 14 in turn, some 12 leaves of the key's index and 75
    // of the table.
    std::vector<Row> rows;
    // Stored 3 to 9 in turn means zooms 14 down to 8. Row 0 alone is green, at x 0, y 0, zoom 14,
    // so a green tile proves that row was read.
    for (int64_t i = 0; i < 3000; ++i)
        rows.push_back({i, i, 3 + i % 7, MapGeneratorTest::solidPng(4, 4, i == 0 ? SQL_GREEN : SQL_BLUE)});
    const std::string keyed = database("keyed.db", &rows);
    // The index SQLite creates for the table's key. Damaging one of its leaves leaves the table's
    // own pages intact.
    ASSERT_TRUE(damagePage(keyed, "sqlite_autoindex_tiles_1"));
    const std::string unkeyed = folder.path() + "unkeyed.db";
    {
        MapCore::SqliteDatabase db;
        ASSERT_TRUE(db.open(unkeyed).ok());
        // All 3,000 inserts run in one transaction, and x is bound to both x and y through ?1.
        ASSERT_TRUE(db.exec("CREATE TABLE tiles (x INTEGER, y INTEGER, z INTEGER, s INTEGER, image BLOB); BEGIN").ok());
        MapCore::SqliteStatement insert = db.prepare("INSERT INTO tiles VALUES (?1, ?1, ?2, 0, ?3)");
        for (const Row& row : rows) {
            insert.reset();
            ASSERT_TRUE(insert.bindInt64(1, row.x).ok() && insert.bindInt64(2, row.z).ok()
                        && insert.bindBlob(3, row.image.data(), row.image.size()).ok() && insert.execute().ok());
        }
        insert.finalize();
        ASSERT_TRUE(db.exec("COMMIT").ok());
    }
    const std::string unkeyedBroken = folder.path() + "unkeyedbroken.db";
    {
        std::ifstream in(unkeyed, std::ios::binary);
        // A byte-for-byte copy taken before any damage, so the copy can have its root page damaged
        // instead of a leaf.
        std::ofstream(unkeyedBroken, std::ios::binary) << in.rdbuf();
    }
    ASSERT_TRUE(damagePage(unkeyed, "tiles"));
    ASSERT_TRUE(damagePage(unkeyedBroken, "tiles", true));

    for (const std::string& path : {keyed, unkeyed}) {
        SCOPED_TRACE(path);
        SQLMapRenderer renderer(SQLMapRenderer::MAP_TYPE_SQLITE_TILES);
        std::string whyNot;
        ASSERT_TRUE(renderer.setDatabase(path, &whyNot)) << whyNot;
        // The full range 8..14 is still found, since the zooms repeat throughout the rows, and row
        // 0 with its green tile can still be reached.
        EXPECT_EQ(renderer.getZoomLevelMax(), 14);
        EXPECT_EQ(renderer.getStartZoomLevel(), 8);
        auto bitmap = RenderFixtures::tileBitmap();
        EXPECT_TRUE(renderer.executeJob(job(0, 0, 14), bitmap));
        EXPECT_EQ(Pixels::at(*bitmap, 100, 100), SQL_GREEN);
    }

    SQLMapRenderer renderer(SQLMapRenderer::MAP_TYPE_SQLITE_TILES);
    std::string whyNot;
    // With the root page of the table gone, no row can be read. The file is refused with exactly
    // the damaged message, and nothing stays open.
    EXPECT_FALSE(renderer.setDatabase(unkeyedBroken, &whyNot));
    EXPECT_EQ(whyNot, std::string(SQLMapRenderer::DAMAGED_TILE_DATABASE) + "database disk image is malformed");
    EXPECT_FALSE(renderer.isOpen());
}

TEST_F(SqlTiles, ReadingLeavesTheFileUnchanged)
{
    const std::vector<Row> rows = {{4, 7, 5, MapGeneratorTest::solidPng(8, 8, SQL_RED)}};
    const std::string path = database("unchanged.db", &rows);
    // The file's bytes before any reading, to compare against afterwards.
    const std::vector<unsigned char> before = [&] {
        std::ifstream in(path, std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
    }();
    {
        // Scoped so the renderer is destroyed, and the file closed, before the bytes are compared.
        SQLMapRenderer renderer(SQLMapRenderer::MAP_TYPE_SQLITE_TILES);
        ASSERT_TRUE(renderer.setDatabase(path));
        for (int i = 0; i < 3; ++i) {
            auto bitmap = RenderFixtures::tileBitmap();
            EXPECT_TRUE(renderer.executeJob(job(4, 7, 12), bitmap));
        }
    }
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {}), before);
    // No rollback journal or write-ahead log file may be left beside the database.
    EXPECT_FALSE(fileExists(path + "-journal"));
    EXPECT_FALSE(fileExists(path + "-wal"));
}

} // namespace
