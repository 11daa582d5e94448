#include "core/support/RepeatingTreeDatabase.h"

#include "core/SqliteDatabase.h"
#include "core/SqliteStatement.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

namespace TestSupport {

namespace {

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

bool RepeatingTreeDatabase::write(const std::string& path, const std::string& table,
                                  const std::string& schemaAndRows, std::size_t pageSize, unsigned fanOut)
{
    // SQLite takes a page of more cells than a sixth of its bytes for a broken one.
    if (12 + 2 * std::size_t(fanOut) > pageSize - 5 || fanOut > (pageSize - 8) / 6) {
        return false;
    }
    int root = 0;
    {
        MapCore::SqliteDatabase db;
        if (!db.open(path).ok() || !db.exec("PRAGMA page_size=" + std::to_string(pageSize) + "; " + schemaAndRows).ok()) {
            return false;
        }
        MapCore::SqliteStatement rootPage = db.prepare("SELECT rootpage FROM sqlite_master WHERE name = ?1");
        rootPage.bindText(1, table);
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
    // Down the first child of each page above the rows: each becomes fanOut cells that
    // name that child, all sharing one cell at the page's end, and names it as its right
    // child too.
    uint32_t page = static_cast<uint32_t>(root);
    int levels = 0;
    for (;;) {
        const std::size_t start = (page - 1) * pageSize;
        const std::size_t header = start + (page == 1 ? 100 : 0);
        if (page == 0 || start + pageSize > bytes.size() || bytes[header] != INTERIOR_TABLE_PAGE) {
            break;
        }
        const std::size_t firstCell = start + bigEndian(bytes, header + 12, 2);
        const uint32_t child = bigEndian(bytes, firstCell, 4);
        const std::size_t cell = pageSize - 5;
        putBigEndian(bytes, start + cell, child, 4);
        bytes[start + cell + 4] = 1; // the cell's key
        putBigEndian(bytes, header + 1, 0, 2); // no free blocks
        putBigEndian(bytes, header + 3, fanOut, 2);
        putBigEndian(bytes, header + 5, static_cast<uint32_t>(cell), 2);
        bytes[header + 7] = 0;
        putBigEndian(bytes, header + 8, child, 4);
        for (unsigned i = 0; i < fanOut; ++i) {
            putBigEndian(bytes, header + 12 + 2 * i, static_cast<uint32_t>(cell), 2);
        }
        page = child;
        ++levels;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return levels >= 2 && out.good();
}

} // namespace TestSupport
