// The settings file, damaged at random: whatever it holds, the program's settings load
// without a fault, the file is left with nothing QSettings must not parse, the check
// reads the rest as QSettings does, and the program saves a file that needs no repair.
#include "app/CGlobalSettings.h"
#include "app/SettingsFileCheck.h"
#include "app/support/SettingsFileAgreement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

namespace {

// Serialised values that QSettings would trust, and the characters that change how a
// line is read.
const char* const FRAGMENTS[] = {
    "@Variant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)", "@DateTime(\\0\\0\\0\\v\\0\\x7f\\xff\\xff\\xff)",
    "@Variant(\\0\\0\\0\\b@\\0\\0\\0)",          "@Variant(\\0\\0\\0\\x87@\\x80)",
    "@Variant(\\0\\0\\0\\t\\0\\0\\0\\x1",         "@ByteArray(",
    "\\x40Variant(",                            "\\x",
    "\\",                                       "\"",
    ",",                                        "=",
    ";",                                        "\n[",
    "]\n",                                      "\xEF\xBB\xBF",
    "%U00",                                     ")",
};

QString storeFile()
{
    return QSettings{QString::fromLatin1(CGlobalSettings::ORGANIZATION_NAME),
                     QString::fromLatin1(CGlobalSettings::APPLICATION_NAME)}
        .fileName();
}

QByteArray readSettingsBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeSettingsBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The file as the program saves it, with lists, a geometry, floats and texts that need
// escapes. Without the cache folder: a damaged name for it would be created on the disk.
QByteArray savedByTheProgram()
{
    CGlobalSettings::destroyInstance();
    CGlobalSettings* settings = CGlobalSettings::getInstance();
    settings->recentMaps = QStringList{"/maps/a, b.map", "@home/c.map", "/maps/Ünïcödé.map"};
    settings->loadedTracks = QStringList{"/tracks/one.gpx"};
    settings->lastSearchQuery = QStringLiteral("Vaduz; \"Rathaus\" = 1\\2\t€");
    static const char kState[] = "\x01\xd9\xd0\xcb\x00\x03\x00\x00\x00\x00\x00\x00\xff\xff,=;\"\\";
    settings->windowState = QByteArray(kState, sizeof kState - 1);
    settings->trackWidth = 6.5f;
    settings->routing_cyclingFactor = 1.25f;
    settings->saveSettings();
    CGlobalSettings::destroyInstance();
    QByteArray file = readSettingsBytes(storeFile());
    const int start = file.indexOf("cacheDir=");
    if (start >= 0) {
        file.remove(start, file.indexOf('\n', start) - start + 1);
    }
    return file;
}

QByteArray mutate(const QByteArray& original, std::mt19937& random)
{
    QByteArray bytes = original;
    auto below = [&random](int limit) { return limit <= 0 ? 0 : static_cast<int>(random() % static_cast<unsigned>(limit)); };
    const int steps = 1 + below(3);
    for (int step = 0; step < steps; ++step) {
        switch (random() % 5) {
        case 0:
            bytes.truncate(below(bytes.size() + 1));
            break;
        case 1:
            for (int flips = 1 + below(8); flips > 0 && !bytes.isEmpty(); --flips) {
                const int at = below(bytes.size());
                bytes[at] = static_cast<char>(bytes[at] ^ (1 << below(8)));
            }
            break;
        case 2:
            if (!bytes.isEmpty()) {
                const int start = below(bytes.size());
                bytes.replace(start, 1 + below(12), QByteArray(1 + below(12), static_cast<char>(random())));
            }
            break;
        case 3:
            bytes.insert(below(bytes.size() + 1), FRAGMENTS[below(static_cast<int>(std::size(FRAGMENTS)))]);
            break;
        default: {
            const int start = below(bytes.size());
            bytes.insert(below(bytes.size() + 1), bytes.mid(start, 1 + below(200)));
            break;
        }
        }
    }
    return bytes;
}

TEST(SettingsFuzz, DamagedSettingsFilesLoadAndSaveCleanly)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString userPath = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // Each case in a folder of its own: QSettings keeps what it read of a file as long as
    // its size and time stay the same.
    auto useFolder = [&root](int index) {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, root.filePath(QString::number(index)));
    };
    useFolder(-1);
    ASSERT_TRUE(storeFile().startsWith(root.path())) << storeFile().toStdString();
    const QByteArray seeds[] = {
        savedByTheProgram(),
        "[General]\ntrackWidth=@Variant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)\n",
        "[General]\nother=@Variant(\\0\\0\\0\\t\\0\\0\\0\\x2\\0\\0\\0\\n\\0\\0\\0\\x2\\0\\x41\\0\\0\\0\\x87@\\x80\\0\\0)\n"
        "[mapsettings]\nmapScaleFactor=@DateTime(\\0\\0\\0&\\0?\\xf0\\0\\0\\0\\0\\0\\0)\nx=\"a, b\", c\\\n d\n",
    };
    ASSERT_TRUE(seeds[0].contains("trackWidth=@Variant("));

    std::mt19937 random(20240611u);
    int repaired = 0;
    int untouched = 0;
    const int cases = 600;
    for (int i = 0; i < cases; ++i) {
        useFolder(i);
        const QByteArray damaged = mutate(seeds[i % std::size(seeds)], random);
        ASSERT_TRUE(writeSettingsBytes(storeFile(), damaged));

        CGlobalSettings::destroyInstance();
        CGlobalSettings* settings = CGlobalSettings::getInstance();
        const QByteArray loaded = readSettingsBytes(storeFile());
        (loaded == damaged ? untouched : repaired) += 1;
        QStringList dropped;
        SettingsFileCheck::cleaned(loaded, CGlobalSettings::storedKinds(), dropped);
        ASSERT_TRUE(dropped.isEmpty()) << "case " << i << ": " << dropped.join(", ").toStdString();
        int compared = 0;
        const QString disagreement = AppTest::SettingsFileAgreement::compare(loaded, storeFile(), compared);
        ASSERT_TRUE(disagreement.isEmpty()) << "case " << i << ": " << disagreement.toStdString() << "\n"
                                            << loaded.toStdString();

        settings->saveSettings();
        SettingsFileCheck::cleaned(readSettingsBytes(storeFile()), CGlobalSettings::storedKinds(), dropped);
        ASSERT_TRUE(dropped.isEmpty()) << "case " << i << ": " << dropped.join(", ").toStdString();
    }
    CGlobalSettings::destroyInstance();
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, userPath);
    // Both roads were taken.
    EXPECT_GT(repaired, 0);
    EXPECT_GT(untouched, 0);
    std::printf("%d files repaired, %d loaded as they were\n", repaired, untouched);
}

} // namespace
