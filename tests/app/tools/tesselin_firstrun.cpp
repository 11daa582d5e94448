// First-run preparation of the run command: on a machine whose settings store is still
// empty, it points the program at a sample map with the default style, so that the
// first window shows a rendered map without any network. The real sample map is taken
// when the test data folder holds it; otherwise a small town is written with the test
// map writer. A store that already holds settings is left alone.
//
// Usage: tesselin_firstrun <sample-maps-folder> <written-map-path> <default-style-folder>
#include "app/SettingsKeys.h"
#include "app/support/TownMapBuilder.h"
#include "mapreader/support/MapFileWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

#include <cstdio>
#include <string>

namespace {

using TesselinTest::MapFileSpec;

// A town of about 3 x 2 km; positions in metres east and north of its south-west corner.
class SampleTown : private AppTest::TownMapBuilder {
public:
    static constexpr double kLat = 47.10;
    static constexpr double kLon = 9.50;
    static constexpr int kZoom = 15;

    SampleTown() : TownMapBuilder(kLat, kLon) {}

    static MapCore::GeoPoint centre() { return SampleTown().at(1500, 1000); }

    MapFileSpec build()
    {
        cover(-1000, -1000, 4000, 3000);
        spec.startPosition = centre();
        spec.startZoomLevel = kZoom;
        spec.createdBy = "tesselin_firstrun";

        box(-1000, -1000, 4000, 3000, {"landuse=farmland"});
        box(300, 300, 2700, 1700, {"landuse=residential"});
        box(2900, -1000, 4000, 3000, {"landuse=forest"}).name = "Tesselwald";
        box(-1000, 2000, 800, 3000, {"natural=wood"});
        box(600, 1200, 1000, 1600, {"leisure=park"}).name = "Stadtpark";
        box(2000, 1900, 2800, 2600, {"natural=water"}).name = "Tesselsee";
        way({at(-1000, 900), at(500, 950), at(1500, 850), at(2400, 1000), at(2400, 1900)}, {"waterway=river"})
            .name = "Tessel";

        int number = 1;
        for (int row = 0; row < 6; ++row) {
            for (int col = 0; col < 10; ++col) {
                const double e = 420 + col * 200;
                const double n = 380 + row * 120;
                if (n > 800 && n < 1000)
                    continue; // the river
                box(e, n, e + 90, n + 55, {"building=yes"}).houseNumber = std::to_string(number++);
            }
        }
        box(1420, 1100, 1520, 1180, {"building=church", "amenity=place_of_worship"}).name = "St. Martin";

        way({at(-1000, -600), at(4000, -500)}, {"highway=motorway", "oneway=yes"}).ref = "A 13";
        way({at(1500, -550), at(1500, 900)}, {"highway=primary"}).name = "Hauptstrasse";
        way({at(1500, 900), at(1500, 1000)}, {"highway=primary", "bridge=yes"}, 6).name = "Hauptstrasse";
        way({at(1500, 1000), at(1450, 3000)}, {"highway=primary"}).name = "Hauptstrasse";
        way({at(-1000, 1800), at(4000, 1750)}, {"highway=secondary"}).name = "Seestrasse";
        const char* streets[] = {"Lindenweg", "Rosengasse", "Ahornweg", "Birkenweg", "Gartenweg", "Feldweg"};
        for (int i = 0; i < 6; ++i) {
            const double n = 350 + i * 120 + (i >= 4 ? 60 : 0);
            way({at(350, n), at(2650, n)}, {"highway=residential"}).name = streets[i];
        }
        way({at(-1000, 200), at(4000, 300)}, {"railway=rail"});
        way({at(3000, -800), at(3300, 1000), at(3600, 2800)}, {"highway=track"});

        poi(1500, 1250, {"place=town"}, "Tesselfeld");
        poi(3500, 2500, {"place=village"}, "Waldhof");
        poi(1560, 1060, {"amenity=restaurant"}, "Adler");
        poi(1440, 700, {"amenity=cafe"}, "Café Rössli");
        poi(1560, 580, {"shop=supermarket"}, "Markt");
        poi(1520, 260, {"railway=station"}, "Tesselfeld");
        poi(1200, 1040, {"amenity=pharmacy"}, "Apotheke");
        return spec;
    }
};

struct SampleMap {
    QString path;
    double latitude = 0.0;
    double longitude = 0.0;
    int zoom = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <sample-maps-folder> <written-map-path> <default-style-folder>\n", argv[0]);
        return 2;
    }
    const QString samplesFolder = QString::fromLocal8Bit(argv[1]);
    const QString writtenMap = QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath();
    const QString styleFolder = QFileInfo(QString::fromLocal8Bit(argv[3])).absoluteFilePath() + QLatin1Char('/');

    // The program sets no organisation or application name on its application object
    // either: both address the same store.
    QSettings settings(QStringLiteral("Tesselin"), QStringLiteral("Tesselin Map"));
    if (!settings.allKeys().isEmpty()) {
        std::printf("Settings already present in %s; first-run preparation skipped.\n",
                    qPrintable(settings.fileName()));
        return 0;
    }

    SampleMap sample;
    const QString realMap = QDir(samplesFolder).filePath(QStringLiteral("wahoo-tile-8-134-89-liechtenstein-v3.map"));
    if (QFileInfo(realMap).isFile()) {
        // Vaduz: streets, rivers and places of a real map.
        sample = {QFileInfo(realMap).absoluteFilePath(), 47.1392, 9.5215, 14};
    } else {
        QDir().mkpath(QFileInfo(writtenMap).absolutePath());
        if (!TesselinTest::MapFileWriter::writeToFile(SampleTown().build(), writtenMap.toStdString())) {
            std::fprintf(stderr, "Cannot write the sample map %s\n", qPrintable(writtenMap));
            return 1;
        }
        const MapCore::GeoPoint centre = SampleTown::centre();
        sample = {writtenMap, centre.latitude, centre.longitude, SampleTown::kZoom};
    }

    settings.setValue(SettingsKeys::lastMapType.key(), 1);
    settings.setValue(SettingsKeys::lastMapDir.key(), sample.path);
    settings.setValue(SettingsKeys::recentMaps.key(), QStringList{sample.path});
    // A folder stands for the default style.
    settings.setValue(SettingsKeys::lastStyleDir.key(), styleFolder);
    settings.setValue(SettingsKeys::checkForUpdatesOnStart.key(), false);
    settings.setValue(SettingsKeys::positionIsDefined.key(), true);
    settings.setValue(SettingsKeys::mapLatitude.key(), sample.latitude);
    settings.setValue(SettingsKeys::mapLongitude.key(), sample.longitude);
    settings.setValue(SettingsKeys::mapZoom.key(), sample.zoom);
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        std::fprintf(stderr, "Cannot write the settings %s\n", qPrintable(settings.fileName()));
        return 1;
    }
    std::printf("First run: the program opens %s with the default style.\n", qPrintable(sample.path));
    return 0;
}
