/*
 * Builds SQLite tile databases for map widget tests: write creates the table and, in one
 * transaction, inserts a PNG from tilePng for every tile of the square around the centre.
 */
#include "app/support/SampleTileDatabase.h"

#include "core/SqliteDatabase.h"
#include "core/SqliteStatement.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace AppTest {

namespace {

// The colour fills all but a small label in the middle, so pixel tests away from the
// centre see the plain colour.
QByteArray tilePng(int64_t x, int64_t y, uint8_t zoom)
{
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(SampleTileDatabase::colourOf(x, y));
    QPainter painter(&image);
    painter.setPen(Qt::white);
    // The label band covers rows 118 to 137, around the middle row 128.
    painter.drawText(QRect(0, 118, 256, 20), Qt::AlignCenter, QString("%1/%2/%3").arg(zoom).arg(x).arg(y));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

QColor SampleTileDatabase::colourOf(int64_t tileX, int64_t tileY)
{
    // E.g. tile (8603, 5691): 8603 mod 5 is 3 and 5691 mod 5 is 1, giving red 160, green 80 and
    // blue 170; neighbouring tiles differ.
    return QColor(static_cast<int>(40 + (tileX % 5) * 40), static_cast<int>(40 + (tileY % 5) * 40), 170);
}

std::string SampleTileDatabase::write(const QString& path, int64_t centerX, int64_t centerY, uint8_t zoom, int reach)
{
    MapCore::SqliteDatabase db;
    EXPECT_TRUE(db.open(path.toStdString()).ok());
    EXPECT_TRUE(
        db.exec("CREATE TABLE tiles (x INTEGER, y INTEGER, z INTEGER, s INTEGER, image BLOB, PRIMARY KEY (x, y, z, s))")
            .ok());
    // Reach 2 inserts 5 x 5 = 25 rows in this one transaction.
    EXPECT_TRUE(db.exec("BEGIN").ok());
    MapCore::SqliteStatement insert = db.prepare("INSERT INTO tiles (x, y, z, s, image) VALUES (?, ?, ?, 0, ?)");
    for (int64_t x = centerX - reach; x <= centerX + reach; ++x) {
        for (int64_t y = centerY - reach; y <= centerY + reach; ++y) {
            const QByteArray image = tilePng(x, y, zoom);
            // Lets the one prepared statement run again with new bindings.
            insert.reset();
            insert.bindInt64(1, x);
            insert.bindInt64(2, y);
            // E.g. zoom 14 is stored as 3.
            insert.bindInt64(3, 17 - zoom);
            insert.bindBlob(4, reinterpret_cast<const unsigned char*>(image.constData()), image.size());
            EXPECT_TRUE(insert.execute().ok());
        }
    }
    EXPECT_TRUE(db.exec("COMMIT").ok());
    return path.toStdString();
}

} // namespace AppTest
