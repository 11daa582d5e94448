#include "renderer/support/RepeatingTreeDatabase.h"

#include "core/SqliteDatabase.h"
#include "core/SqliteStatement.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

namespace MapGeneratorTest {

namespace {

constexpr std::size_t PAGE = 8192;
// Times each page above the rows names the page below: within the cells a page of this
// size may hold.
constexpr unsigned FAN_OUT = 1000;
// Interior pages of a table's tree carry this type in the first byte of their header.
constexpr unsigned char INTERIOR_TABLE_PAGE = 5;

uint32_t bigEndian(const std::vector<unsigned char>& bytes, std::size_t at, int count)
{
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
        value = (value << 8) | bytes[at + i];
    }
    return value;
}

void putBigEndian(std::vector<unsigned char>& bytes, std::size_t at, uint32_t value, int count)
{
    for (int i = count - 1; i >= 0; --i, value >>= 8) {
        bytes[at + i] = static_cast<unsigned char>(value & 0xFF);
    }
}

} // namespace

bool RepeatingTreeDatabase::write(const std::string& path)
{
    int root = 0;
    {
        // Rows enough for a tree of three levels: a root, pages of pages, pages of rows.
        MapCore::SqliteDatabase db;
        if (!db.open(path).ok()
            || !db.exec("PRAGMA page_size=" + std::to_string(PAGE)
                        + "; CREATE TABLE tiles (x INTEGER, y INTEGER, z INTEGER, s INTEGER, image BLOB);"
                          "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 399999) "
                          "INSERT INTO tiles SELECT i, i, i % 18, 0, NULL FROM n")
                    .ok()) {
            return false;
        }
        MapCore::SqliteStatement rootPage = db.prepare("SELECT rootpage FROM sqlite_master WHERE name = 'tiles'");
        if (!rootPage.step().isRow()) {
            return false;
        }
        root = rootPage.columnInt(0);
    }
    std::vector<unsigned char> bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Down the first child of each page above the rows: each becomes FAN_OUT cells that
    // name that child, all sharing one cell at the page's end, and names it as its right
    // child too.
    uint32_t page = static_cast<uint32_t>(root);
    int levels = 0;
    for (;;) {
        const std::size_t start = (page - 1) * PAGE;
        const std::size_t header = start + (page == 1 ? 100 : 0);
        if (page == 0 || start + PAGE > bytes.size() || bytes[header] != INTERIOR_TABLE_PAGE) {
            break;
        }
        const std::size_t firstCell = start + bigEndian(bytes, header + 12, 2);
        const uint32_t child = bigEndian(bytes, firstCell, 4);
        const std::size_t cell = PAGE - 5;
        putBigEndian(bytes, start + cell, child, 4);
        bytes[start + cell + 4] = 1; // the cell's key
        putBigEndian(bytes, header + 1, 0, 2); // no free blocks
        putBigEndian(bytes, header + 3, FAN_OUT, 2);
        putBigEndian(bytes, header + 5, static_cast<uint32_t>(cell), 2);
        bytes[header + 7] = 0;
        putBigEndian(bytes, header + 8, child, 4);
        for (unsigned i = 0; i < FAN_OUT; ++i) {
            putBigEndian(bytes, header + 12 + 2 * i, static_cast<uint32_t>(cell), 2);
        }
        page = child;
        ++levels;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return levels >= 2 && out.good();
}

} // namespace MapGeneratorTest
