// Application settings against this process's own temporary settings settingsStore: defaults of
// an empty settingsStore, round trips, the values the engine receives, and repairs at loading.
#include "app/CGlobalSettings.h"
#include "app/support/GuiTestEnvironment.h"
#include "core/DownloadMapSource.h"
#include "core/MapSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

using AppTest::GuiTestEnvironment;
using MapCore::MapSettings;

namespace {

// Opens the store the application itself uses, found by its organization and application names. It
// is returned as a unique_ptr, so each caller's QSettings is destroyed, and thereby synced, when
// it leaves scope.
std::unique_ptr<QSettings> settingsStore()
{
    return std::make_unique<QSettings>(QString::fromLatin1(CGlobalSettings::ORGANIZATION_NAME),
                                       QString::fromLatin1(CGlobalSettings::APPLICATION_NAME));
}

QString appDir()
{
    // The application folder with a trailing separator, so expected font and theme paths can be
    // built by appending to it.
    return CGlobalSettings::checkPathEndsWithSeparator(GuiTestEnvironment::applicationDir());
}

// Each test starts from an empty store. It ends with the singleton destroyed and the store seeded
// with the closed server's addresses, so whatever runs afterwards finds those addresses rather
// than the public defaults.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override { GuiTestEnvironment::clearSettingsStore(); }
    void TearDown() override
    {
        CGlobalSettings::destroyInstance();
        GuiTestEnvironment::clearSettingsStore();
        GuiTestEnvironment::seedSettings(GuiTestEnvironment::closedServerBase());
    }

    // Writes the keys, then loads the settings afresh.
    CGlobalSettings* loadWith(const QVariantMap& values)
    {
        {
            // The inner block ends this QSettings before the restart, so the keys are in the file
            // when the reloaded settings read it. sync() writes them at once as well.
            const auto settings = settingsStore();
            for (auto it = values.cbegin(); it != values.cend(); ++it) {
                settings->setValue(it.key(), it.value());
            }
            settings->sync();
        }
        // restartSettings reloads from the store, and getInstance then returns the instance that
        // holds the new values.
        GuiTestEnvironment::restartSettings();
        return CGlobalSettings::getInstance();
    }
};

TEST_F(SettingsTest, EmptyStoreGivesTheDefaults)
{
    const CGlobalSettings* s = loadWith({});
    // The expected defaults come from the first entry of each Qt standard location, which the
    // environment points into its temporary home.
    const QString documents = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation).value(0);
    const QString pictures = QStandardPaths::standardLocations(QStandardPaths::PicturesLocation).value(0);
    const QString cache = QStandardPaths::standardLocations(QStandardPaths::CacheLocation).value(0);

    // Every location lies in this process's temporary home.
    EXPECT_TRUE(cache.startsWith(GuiTestEnvironment::temporaryRoot())) << cache.toStdString();
    EXPECT_TRUE(documents.startsWith(GuiTestEnvironment::temporaryRoot())) << documents.toStdString();

    EXPECT_TRUE(s->firstStart);
    EXPECT_FALSE(s->checkForUpdatesOnStart);
    // The default cache folder is the cache location plus maps/, and loading creates it.
    EXPECT_EQ(s->cacheDir, cache + "/maps/");
    EXPECT_TRUE(QFileInfo(s->cacheDir).isDir());
    EXPECT_EQ(s->lastMapDir, documents);
    EXPECT_EQ(s->lastStyleDir, documents);
    EXPECT_EQ(s->lastMapSaveDir, pictures);
    EXPECT_EQ(s->lastTrackDir, documents);
    EXPECT_EQ(s->lastMobileDatabaseFile, documents);
    EXPECT_TRUE(s->recentMaps.isEmpty());
    EXPECT_TRUE(s->recentStyles.isEmpty());
    EXPECT_TRUE(s->recentTracks.isEmpty());
    EXPECT_TRUE(s->onlineMaps.isEmpty());
    // lastMapType defaults to 3, and the online map address defaults to the url of the first
    // built-in download source.
    EXPECT_EQ(s->lastMapType, 3);
    EXPECT_EQ(s->lastOnlineMapUrl.toStdString(), MapGenerator::DownloadMapSource::createBuiltInSources().front()->url);
    EXPECT_EQ(s->onlineMapUserAgent, "Mozilla Firefox");
    EXPECT_TRUE(s->lastSearchQuery.isEmpty());
    EXPECT_TRUE(s->windowState.isEmpty());
    EXPECT_FALSE(s->hideTrackDockWidget);
    EXPECT_FALSE(s->hideSearchDockWidget);
    EXPECT_TRUE(s->rememberMapPosition);
    EXPECT_TRUE(s->rememberLoadedTracks);
    EXPECT_TRUE(s->loadedTracks.isEmpty());
    EXPECT_EQ(s->trackColor, QColor(0, 0, 255, 255));
    EXPECT_EQ(s->selectedTrackColor, QColor(255, 0, 0, 255));
    EXPECT_EQ(s->trackWidth, 4.0f);
    EXPECT_FALSE(s->routing_limitedAccess || s->routing_tollRoads || s->routing_ferry || s->routing_unpaved ||
                 s->routing_seasonalClosure || s->routing_countryCrossing || s->routing_optimizedRoute);
    EXPECT_EQ(s->routing_cyclingFactor, 1.0f);
    EXPECT_EQ(s->routing_routeTypeIdx, 0);
    EXPECT_EQ(s->routing_gradeIdx, 0);
    EXPECT_EQ(s->mapScaleFactor, 1.0f);

    // Public services by default, over https; no access keys.
    EXPECT_EQ(s->placeSearchServiceUrl, "https://nominatim.openstreetmap.org");
    EXPECT_EQ(s->webMapUrl, "https://www.openstreetmap.org");
    EXPECT_TRUE(s->elevationServiceUrl.startsWith("https://"));
    EXPECT_TRUE(s->directionsServiceUrl.startsWith("https://"));
    EXPECT_TRUE(s->updateSiteUrl.startsWith("https://"));
    EXPECT_TRUE(s->elevationAccessKey.isEmpty());
    EXPECT_TRUE(s->directionsAccessKey.isEmpty());

    // The engine settings are filled from these values at loading. The tile cache is the same
    // folder, fonts and the osmarender theme lie under the application folder, and the user agent
    // is the online map's.
    const MapSettings* engine = MapSettings::getInstance();
    EXPECT_EQ(engine->tileCacheDir, s->cacheDir.toStdString());
    EXPECT_EQ(engine->fontsDir, (appDir() + "fonts/").toStdString());
    EXPECT_EQ(engine->defaultThemeFile, (appDir() + "osmarender/osmarender.xml").toStdString());
    EXPECT_EQ(engine->defaultThemeDir, (appDir() + "osmarender/").toStdString());
    // The default "lastStyleDir" is a folder, which stands for the default theme.
    EXPECT_EQ(engine->themeFile, engine->defaultThemeFile);
    EXPECT_EQ(engine->themeDir, engine->defaultThemeDir);
    // The theme and font files must exist under the application folder, so the test fails on an
    // install that lacks them.
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(engine->themeFile)));
    EXPECT_TRUE(QFileInfo(QString::fromStdString(engine->fontsDir) + "DejaVuSans.ttf").isFile());
    EXPECT_EQ(engine->userAgent, "Mozilla Firefox");
    EXPECT_FALSE(engine->USE_UNIFONT);
    EXPECT_TRUE(engine->persistentMapCache);
    EXPECT_TRUE(engine->useMetricUnits);
    EXPECT_EQ(MapSettings::getScaleFactor(), 1.0f);
    // No start position is made when the store holds no flag for one.
    EXPECT_FALSE(engine->startMapPosition);
}

TEST_F(SettingsTest, EveryValueSurvivesSaveAndLoad)
{
    // Changes every value away from its default, saves, restarts, and reads each value back from a
    // fresh instance.
    CGlobalSettings* s = loadWith({});
    s->firstStart = false;
    s->checkForUpdatesOnStart = true;
    s->lastMapDir = "/maps/alps.map";
    s->lastStyleDir = "/styles/Ünïcode theme.xml";
    s->lastMapSaveDir = "/pictures";
    s->lastTrackDir = "/tracks";
    s->lastMobileDatabaseFile = "/db/tracks.sqlite";
    s->recentMaps = QStringList{"/a.map", "/b.map"};
    s->recentStyles = QStringList{"/a.xml"};
    s->recentTracks = QStringList{"/t1.gpx", "/t2.kml"};
    s->onlineMaps = QStringList{"https://tiles.example/%z/%x/%y.png"};
    s->lastMapType = 2;
    s->lastOnlineMapUrl = "https://tiles.example/%z/%x/%y.png";
    s->onlineMapUserAgent = "Agent/1.0";
    s->lastSearchQuery = "Straße & Co";
    // The length 12 keeps the bytes after the embedded zero, which a plain C string would cut off:
    // 0x01, 0x00, 0xff, a space and the eight letters of geometry.
    s->windowState = QByteArray("\x01\x00\xff geometry", 12);
    s->hideTrackDockWidget = true;
    s->hideSearchDockWidget = true;
    s->rememberMapPosition = false;
    s->loadedTracks = QStringList{"/t1.gpx"};
    s->trackColor = QColor(10, 20, 30, 40);
    s->selectedTrackColor = QColor(50, 60, 70, 80);
    s->trackWidth = 2.5f;
    s->routing_limitedAccess = true;
    s->routing_ferry = true;
    s->routing_optimizedRoute = true;
    s->routing_cyclingFactor = 0.75f;
    s->routing_routeTypeIdx = 2;
    s->routing_gradeIdx = 1;
    MapSettings* engine = MapSettings::getInstance();
    // Engine fields are set on MapSettings directly, and saveSettings stores them too, as the
    // reload below shows.
    engine->USE_UNIFONT = true;
    engine->persistentMapCache = false;
    engine->useMetricUnits = false;
    engine->startMapPosition = std::make_shared<MapCore::MapPosition>(MapCore::GeoPoint(48.137154712, 11.5753822), 14);
    s->saveSettings();

    GuiTestEnvironment::restartSettings();
    const CGlobalSettings* r = CGlobalSettings::getInstance();
    EXPECT_FALSE(r->firstStart);
    EXPECT_TRUE(r->checkForUpdatesOnStart);
    EXPECT_EQ(r->lastMapDir, "/maps/alps.map");
    EXPECT_EQ(r->lastStyleDir, "/styles/Ünïcode theme.xml");
    EXPECT_EQ(r->lastMapSaveDir, "/pictures");
    EXPECT_EQ(r->lastTrackDir, "/tracks");
    EXPECT_EQ(r->lastMobileDatabaseFile, "/db/tracks.sqlite");
    EXPECT_EQ(r->recentMaps, (QStringList{"/a.map", "/b.map"}));
    EXPECT_EQ(r->recentStyles, QStringList{"/a.xml"});
    EXPECT_EQ(r->recentTracks, (QStringList{"/t1.gpx", "/t2.kml"}));
    EXPECT_EQ(r->onlineMaps, QStringList{"https://tiles.example/%z/%x/%y.png"});
    EXPECT_EQ(r->lastMapType, 2);
    EXPECT_EQ(r->lastOnlineMapUrl, "https://tiles.example/%z/%x/%y.png");
    EXPECT_EQ(r->onlineMapUserAgent, "Agent/1.0");
    EXPECT_EQ(r->lastSearchQuery, "Straße & Co");
    EXPECT_EQ(r->windowState, QByteArray("\x01\x00\xff geometry", 12));
    EXPECT_TRUE(r->hideTrackDockWidget);
    EXPECT_TRUE(r->hideSearchDockWidget);
    EXPECT_FALSE(r->rememberMapPosition);
    // rememberLoadedTracks stays true, so loadedTracks is stored. ForgottenTracksAreStoredEmpty
    // covers the opposite case.
    EXPECT_TRUE(r->rememberLoadedTracks);
    EXPECT_EQ(r->loadedTracks, QStringList{"/t1.gpx"});
    EXPECT_EQ(r->trackColor, QColor(10, 20, 30, 40));
    EXPECT_EQ(r->selectedTrackColor, QColor(50, 60, 70, 80));
    EXPECT_EQ(r->trackWidth, 2.5f);
    EXPECT_TRUE(r->routing_limitedAccess);
    EXPECT_FALSE(r->routing_tollRoads);
    EXPECT_TRUE(r->routing_ferry);
    EXPECT_TRUE(r->routing_optimizedRoute);
    EXPECT_EQ(r->routing_cyclingFactor, 0.75f);
    EXPECT_EQ(r->routing_routeTypeIdx, 2);
    EXPECT_EQ(r->routing_gradeIdx, 1);

    const MapSettings* e = MapSettings::getInstance();
    EXPECT_TRUE(e->USE_UNIFONT);
    EXPECT_FALSE(e->persistentMapCache);
    EXPECT_FALSE(e->useMetricUnits);
    // The engine's user agent follows onlineMapUserAgent at loading.
    EXPECT_EQ(e->userAgent, "Agent/1.0");
    ASSERT_TRUE(e->startMapPosition);
    EXPECT_DOUBLE_EQ(e->startMapPosition->geoPoint.latitude, 48.137154712);
    EXPECT_DOUBLE_EQ(e->startMapPosition->geoPoint.longitude, 11.5753822);
    EXPECT_EQ(e->startMapPosition->zoomLevel, 14);
    // A theme file that is not a folder is the current theme, its folder the theme folder.
    EXPECT_EQ(e->themeFile, "/styles/Ünïcode theme.xml");
    // themeDir is the folder of the style file, with a trailing separator.
    EXPECT_EQ(e->themeDir, "/styles/");
}

// A settings file as the program writes it: a save with every value changed, its
// temporary folder written as @FOLDER@.
constexpr char kWrittenSettingsFile[] = R"([General]
cacheDir=@FOLDER@/cache/
checkForUpdatesOnStart=true
firstStart=false
hideSearchDockWidget=true
hideTrackDockWidget=true
lastMapDir=/maps/alps.map
lastMapSaveDir=/pictures
lastMapType=1
lastMobileDatabaseFile=/db/tracks.sqlite
lastOnlineMapUrl=https://tiles.example/%z/%x/%y.png
lastSearchQuery=Stra\xdf\x65 & Co
lastStyleDir=@FOLDER@/styles/\xdcn\xef\x63ode theme.xml
lastTrackDir=/tracks
loadedTracks=/t1.gpx, /t2.kml
mapLatitude=48.137154712
mapLongitude=-11.5753822
mapZoom=14
onlineMapUserAgent=Agent/1.0
onlineMaps=https://tiles.example/%z/%x/%y.png, http://b.example/%z/%x/%y.jpg
positionIsDefined=true
recentMaps=/a.map, "/b, c.map"
recentStyles=/a.xml
recentTracks=/t1.gpx, /t2.kml
rememberLoadedTracks=true
rememberMapPosition=false
routing_countryCrossing=true
routing_cyclingFactor=@Variant(\0\0\0\x87?@\0\0)
routing_ferry=true
routing_gradeIdx=1
routing_limitedAccess=true
routing_optimizedRoute=true
routing_routeTypeIdx=2
routing_seasonalClosure=true
routing_tollRoads=true
routing_unpaved=true
selectedTrackColor=1345469510
trackColor=671749150
trackWidth=@Variant(\0\0\0\x87@ \0\0)
windowState=@ByteArray(\x1\0\xff geometry)

[mapsettings]
USE_UNIFONT=true
mapScaleFactor=@Variant(\0\0\0\x87?\xc0\0\0)
persistentMapCache=false
useMetricUnits=false

[services]
directionsKey=dir%2Bkey
directionsUrl=https://directions.example
elevationKey=elev%2Bkey
elevationUrl=https://elevation.example
placeSearchUrl=https://search.example
updateSiteUrl=https://updates.example
webMapUrl=https://web.example
)";

// Stored settings load as they were written, and a save writes them back byte for byte.
TEST_F(SettingsTest, WrittenFileLoadsEveryValueAndIsWrittenBackAsItWas)
{
    // The file is written directly, with @FOLDER@ replaced by a folder in the temporary home, and
    // then loaded. The final save is compared with the same text after the folder is replaced
    // back.
    const QString folder = GuiTestEnvironment::temporaryRoot() + "/written";
    // fileName() gives the path of the application's store, so writing that file replaces what the
    // settings read.
    const QString fileName = settingsStore()->fileName();
    {
        QFile file(fileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(kWrittenSettingsFile).replace("@FOLDER@", folder.toUtf8()));
    }
    GuiTestEnvironment::restartSettings();
    CGlobalSettings* s = CGlobalSettings::getInstance();

    EXPECT_FALSE(s->firstStart);
    EXPECT_TRUE(s->checkForUpdatesOnStart);
    EXPECT_EQ(s->cacheDir, folder + "/cache/");
    EXPECT_EQ(s->lastMapDir, "/maps/alps.map");
    EXPECT_EQ(s->lastStyleDir, folder + "/styles/Ünïcode theme.xml");
    EXPECT_EQ(s->lastMapSaveDir, "/pictures");
    EXPECT_EQ(s->lastTrackDir, "/tracks");
    EXPECT_EQ(s->lastMobileDatabaseFile, "/db/tracks.sqlite");
    // The quoted entry in the file keeps its comma, so "/b, c.map" loads as one path, not two.
    EXPECT_EQ(s->recentMaps, (QStringList{"/a.map", "/b, c.map"}));
    EXPECT_EQ(s->recentStyles, QStringList{"/a.xml"});
    EXPECT_EQ(s->recentTracks, (QStringList{"/t1.gpx", "/t2.kml"}));
    EXPECT_EQ(s->onlineMaps, (QStringList{"https://tiles.example/%z/%x/%y.png", "http://b.example/%z/%x/%y.jpg"}));
    EXPECT_EQ(s->lastMapType, 1);
    EXPECT_EQ(s->lastOnlineMapUrl, "https://tiles.example/%z/%x/%y.png");
    EXPECT_EQ(s->onlineMapUserAgent, "Agent/1.0");
    EXPECT_EQ(s->lastSearchQuery, "Straße & Co");
    EXPECT_EQ(s->windowState, QByteArray("\x01\x00\xff geometry", 12));
    EXPECT_TRUE(s->hideTrackDockWidget);
    EXPECT_TRUE(s->hideSearchDockWidget);
    EXPECT_FALSE(s->rememberMapPosition);
    EXPECT_TRUE(s->rememberLoadedTracks);
    EXPECT_EQ(s->loadedTracks, (QStringList{"/t1.gpx", "/t2.kml"}));
    // Colors are stored as integers and must load as the given red, green, blue and alpha.
    EXPECT_EQ(s->trackColor, QColor(10, 20, 30, 40));
    EXPECT_EQ(s->selectedTrackColor, QColor(50, 60, 70, 80));
    EXPECT_EQ(s->trackWidth, 2.5f);
    EXPECT_TRUE(s->routing_limitedAccess && s->routing_tollRoads && s->routing_ferry && s->routing_unpaved &&
                s->routing_seasonalClosure && s->routing_countryCrossing && s->routing_optimizedRoute);
    EXPECT_EQ(s->routing_cyclingFactor, 0.75f);
    EXPECT_EQ(s->routing_routeTypeIdx, 2);
    EXPECT_EQ(s->routing_gradeIdx, 1);
    EXPECT_EQ(s->mapScaleFactor, 1.5f);
    EXPECT_EQ(s->placeSearchServiceUrl, "https://search.example");
    EXPECT_EQ(s->elevationServiceUrl, "https://elevation.example");
    EXPECT_EQ(s->directionsServiceUrl, "https://directions.example");
    EXPECT_EQ(s->updateSiteUrl, "https://updates.example");
    EXPECT_EQ(s->webMapUrl, "https://web.example");
    // Access keys load exactly as stored; the percent escape is not decoded.
    EXPECT_EQ(s->elevationAccessKey, "elev%2Bkey");
    EXPECT_EQ(s->directionsAccessKey, "dir%2Bkey");

    const MapSettings* engine = MapSettings::getInstance();
    EXPECT_TRUE(engine->USE_UNIFONT);
    EXPECT_FALSE(engine->persistentMapCache);
    EXPECT_FALSE(engine->useMetricUnits);
    EXPECT_EQ(engine->userAgent, "Agent/1.0");
    // The scale factor stored in the mapsettings group reaches the engine at loading.
    EXPECT_EQ(MapSettings::getScaleFactor(), 1.5f);
    EXPECT_EQ(engine->tileCacheDir, (folder + "/cache/").toStdString());
    EXPECT_EQ(engine->themeFile, (folder + "/styles/Ünïcode theme.xml").toStdString());
    ASSERT_TRUE(engine->startMapPosition);
    EXPECT_DOUBLE_EQ(engine->startMapPosition->geoPoint.latitude, 48.137154712);
    EXPECT_DOUBLE_EQ(engine->startMapPosition->geoPoint.longitude, -11.5753822);
    EXPECT_EQ(engine->startMapPosition->zoomLevel, 14);

    // The save must produce the same bytes: the same keys and values in the same form. The
    // services group, which save does not write (see
    // ServiceAddressesAndKeysAreReadButNeverWritten), remains because it was already in the file.
    s->saveSettings();
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().replace(folder.toUtf8(), "@FOLDER@").toStdString(), std::string(kWrittenSettingsFile));
}

TEST_F(SettingsTest, StartPositionIsRepairedAndTruncated)
{
    const MapSettings* engine = MapSettings::getInstance();
    // The latitude of 95 is out of range and loads as 0, while the valid longitude is kept. The
    // zoom of 300 loads as 44, which is 300 − 256: the zoom cut to eight bits.
    loadWith({{"positionIsDefined", true}, {"mapLatitude", 95.0}, {"mapLongitude", 11.5}, {"mapZoom", 300}});
    // Engine settings end together with their settings, and loadWith restarts them, so the pointer
    // is fetched again after each load.
    engine = MapSettings::getInstance();
    ASSERT_TRUE(engine->startMapPosition);
    EXPECT_EQ(engine->startMapPosition->geoPoint.latitude, 0.0);
    EXPECT_EQ(engine->startMapPosition->geoPoint.longitude, 11.5);
    EXPECT_EQ(engine->startMapPosition->zoomLevel, 44);

    // A NaN longitude loads as 0, and the valid latitude stays.
    loadWith({{"positionIsDefined", true}, {"mapLatitude", 47.0}, {"mapLongitude", std::nan("")}, {"mapZoom", 5}});
    engine = MapSettings::getInstance();
    ASSERT_TRUE(engine->startMapPosition);
    EXPECT_EQ(engine->startMapPosition->geoPoint.latitude, 47.0);
    EXPECT_EQ(engine->startMapPosition->geoPoint.longitude, 0.0);

    // Coordinates without the flag are not read.
    loadWith({{"positionIsDefined", false}});
    EXPECT_FALSE(MapSettings::getInstance()->startMapPosition);
}

TEST_F(SettingsTest, SavingWithoutPositionKeepsOldCoordinatesUnread)
{
    // The flag and coordinates are loaded, then the start position is dropped before saving.
    CGlobalSettings* s = loadWith({{"positionIsDefined", true}, {"mapLatitude", 12.5}, {"mapLongitude", 3.0}});
    MapSettings::getInstance()->startMapPosition.reset();
    s->saveSettings();
    const auto settings = settingsStore();
    // Save writes the flag as false but leaves the old latitude in the store. With the flag false
    // the latitude is not read, as the last case of StartPositionIsRepairedAndTruncated shows.
    EXPECT_FALSE(settings->value("positionIsDefined").toBool());
    EXPECT_EQ(settings->value("mapLatitude").toDouble(), 12.5);
}

TEST_F(SettingsTest, ForgottenTracksAreStoredEmpty)
{
    CGlobalSettings* s = loadWith({{"loadedTracks", QStringList{"/x.gpx"}}});
    // With rememberLoadedTracks off, save empties loadedTracks in memory as well as in the store.
    s->rememberLoadedTracks = false;
    s->saveSettings();
    EXPECT_TRUE(s->loadedTracks.isEmpty());
    EXPECT_TRUE(settingsStore()->value("loadedTracks").toStringList().isEmpty());
}

// Lists of paths load cut to what the program keeps: a recent list to its menu's length,
// the remembered tracks to their first distinct files.
TEST_F(SettingsTest, PathListsLoadCutToWhatIsKept)
{
    QStringList paths;
    for (int i = 0; i < 300; ++i)
        paths << QStringLiteral("/t/%1.gpx").arg(i);
    // twice holds /a.gpx three times around 99 other paths. Keeping only first occurrences leaves
    // /a.gpx followed by /t/0.gpx to /t/98.gpx, which is exactly the 100 tracks kept.
    const QStringList twice = QStringList{"/a.gpx", "/a.gpx"} + paths.mid(0, 99) + QStringList{"/a.gpx"};
    const struct {
        const char* key;
        // A pointer to member lets one loop compare whichever list the case's key loads into.
        QStringList CGlobalSettings::*member;
        QStringList stored;
        QStringList loaded;
    } cases[] = {
        {"recentMaps", &CGlobalSettings::recentMaps, paths, paths.mid(0, 11)},
        {"recentStyles", &CGlobalSettings::recentStyles, paths.mid(0, 11), paths.mid(0, 11)},
        {"recentTracks", &CGlobalSettings::recentTracks, paths.mid(0, 12), paths.mid(0, 11)},
        {"loadedTracks", &CGlobalSettings::loadedTracks, paths, paths.mid(0, 100)},
        {"loadedTracks", &CGlobalSettings::loadedTracks, twice, QStringList{"/a.gpx"} + paths.mid(0, 99)},
    };
    // Recent lists keep their first 11 entries whether 300 or 12 are stored, and a list of 11
    // stays whole. Remembered tracks keep their first 100.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " of " + std::to_string(c.stored.size()));
        const CGlobalSettings* s = loadWith({{c.key, c.stored}});
        EXPECT_EQ(s->*c.member, c.loaded);
    }
}

TEST_F(SettingsTest, CacheDirectoryGetsItsSeparatorAndIsCreated)
{
    // A nested folder: loading appends the separator, creates the whole path and hands it to the
    // engine, and save stores it with the separator.
    const QString dir = GuiTestEnvironment::temporaryRoot() + "/cache/nested/tiles";
    CGlobalSettings* s = loadWith({{"cacheDir", dir}});
    EXPECT_EQ(s->cacheDir, dir + "/");
    EXPECT_TRUE(QFileInfo(dir).isDir());
    EXPECT_EQ(MapSettings::getInstance()->tileCacheDir, (dir + "/").toStdString());
    s->saveSettings();
    EXPECT_EQ(settingsStore()->value("cacheDir").toString(), dir + "/");

    // A separator already at the end is kept, a backslash included, and an empty path becomes a
    // lone slash.
    EXPECT_EQ(CGlobalSettings::checkPathEndsWithSeparator("C:\\tiles\\"), "C:\\tiles\\");
    EXPECT_EQ(CGlobalSettings::checkPathEndsWithSeparator("/a/"), "/a/");
    EXPECT_EQ(CGlobalSettings::checkPathEndsWithSeparator(""), "/");
}

TEST_F(SettingsTest, ThemeFolderStandsForTheDefaultTheme)
{
    // Any folder given as the style, not only the documents folder of the defaults, selects the
    // default theme file and folder.
    loadWith({{"lastStyleDir", GuiTestEnvironment::temporaryRoot()}});
    const MapSettings* engine = MapSettings::getInstance();
    EXPECT_EQ(engine->themeFile, engine->defaultThemeFile);
    EXPECT_EQ(engine->themeDir, engine->defaultThemeDir);
}

// A settings file may hold any text where a number belongs. Each width or factor is
// loaded within the range its dialog offers: a track width of 1e15 would cost seconds and
// gigabytes at every redraw. What is no number at all loads as the key's default.
TEST_F(SettingsTest, NumbersLoadWithinTheirRanges)
{
    // Track width is held between 0 and 99.99 and cycling factor between 0.1 and 100. Infinities
    // and numbers too large for a 64-bit integer clamp to the nearer end, while NaN and words load
    // as the defaults 4.0 and 1.0.
    const struct {
        const char* key;
        const char* stored; // as the file holds it
        double loaded;
    } cases[] = {
        {"trackWidth", "1e15", 99.99},
        {"trackWidth", "-5", 0.0},
        {"trackWidth", "nan", 4.0},
        {"trackWidth", "inf", 99.99},
        {"trackWidth", "-inf", 0.0},
        {"trackWidth", "99999999999999999999", 99.99},
        {"trackWidth", "wide", 4.0},
        {"trackWidth", "12.5", 12.5},
        {"routing_cyclingFactor", "1e15", 100.0},
        {"routing_cyclingFactor", "-5", 0.1},
        {"routing_cyclingFactor", "nan", 1.0},
        {"routing_cyclingFactor", "-inf", 0.1},
        {"routing_cyclingFactor", "2.5", 2.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.stored);
        // Each value is stored as a string, so loading must parse text before it clamps.
        const CGlobalSettings* s = loadWith({{c.key, QString::fromLatin1(c.stored)}});
        const std::string key = c.key;
        if (key == "trackWidth") {
            // The fields are floats, so the expected doubles are converted before the exact
            // compare; 99.99 is exact in neither type.
            EXPECT_EQ(s->trackWidth, float(c.loaded));
        } else {
            EXPECT_EQ(s->routing_cyclingFactor, float(c.loaded));
        }
    }
}

// The engine's tiles are 256 x factor pixels, which must be whole: the stored factor is
// rounded to 1/256 and kept within what the settings dialog offers.
TEST_F(SettingsTest, ScaleFactorLoadsAsWholeTilePixels)
{
    // 1.1 × 256 = 281.6 rounds to 282, so 1.1 loads as 282/256. 0 and −3 rise to the lowest value
    // offered, 26/256, and 50 falls to 10. NaN gives the default 1. The text 1.25 is parsed, and
    // 320/256 is exact.
    const struct {
        QVariant stored;
        float expected;
    } cases[] = {
        {1.1f, 282.0f / 256.0f}, {1.5f, 1.5f},         {2.0f, 2.0f},
        {0.0f, 26.0f / 256.0f},  {-3.0f, 26.0f / 256.0f}, {50.0f, 10.0f},
        {std::numeric_limits<float>::quiet_NaN(), 1.0f}, {QString("1.25"), 1.25f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        const CGlobalSettings* s = loadWith({{"mapsettings/mapScaleFactor", c.stored}});
        EXPECT_EQ(s->mapScaleFactor, c.expected);
        EXPECT_EQ(MapSettings::getScaleFactor(), c.expected);
        // In every case 256 × factor is whole; for example, 282/256 gives a 282-pixel tile.
        const float tile = MapSettings::getTileSizeScaled();
        EXPECT_EQ(tile, std::floor(tile));
    }
}

// main owns the program's settings: while they live they and their engine settings are
// the ones in use; they end together, and the next look finds none of them.
TEST_F(SettingsTest, OwnedSettingsAreInUseAndEndWithTheirEngineSettings)
{
    // Ends the instance made on first use beforehand, so the owned one below is the only instance.
    CGlobalSettings::destroyInstance();
    {
        CGlobalSettings owned;
        EXPECT_EQ(CGlobalSettings::getInstance(), &owned);
        EXPECT_EQ(CGlobalSettings::engineSettings(), MapSettings::getInstance());
        // Marks the engine settings so the test can see whether they outlive owned.
        MapSettings::getInstance()->userAgent = "owned";
        // Ending the instance made on first use leaves an owned one alone.
        CGlobalSettings::destroyInstance();
        EXPECT_EQ(CGlobalSettings::getInstance(), &owned);
        EXPECT_EQ(MapSettings::getInstance()->userAgent, "owned");
    }
    // After owned ends, the engine settings in use are no longer the marked ones.
    EXPECT_NE(MapSettings::getInstance()->userAgent, "owned");
    // The next look creates a fresh instance from the store, which the fixture cleared, so the
    // engine's user agent is back at its default.
    const CGlobalSettings* next = CGlobalSettings::getInstance();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(MapSettings::getInstance()->userAgent, "Mozilla Firefox");
}

TEST_F(SettingsTest, ChangedScaleFactorWaitsForTheNextStart)
{
    // Save stores the new factor, but the engine's factor is fixed at loading, so the change
    // reaches the engine only after a restart.
    CGlobalSettings* s = loadWith({{"mapsettings/mapScaleFactor", 1.0f}});
    s->mapScaleFactor = 2.0f;
    s->saveSettings();
    EXPECT_EQ(MapSettings::getScaleFactor(), 1.0f);
    GuiTestEnvironment::restartSettings();
    EXPECT_EQ(MapSettings::getScaleFactor(), 2.0f);
}

TEST_F(SettingsTest, ServiceAddressesAndKeysAreReadButNeverWritten)
{
    // A loopback search address and a key with a percent escape are read as stored.
    CGlobalSettings* s = loadWith({{"services/placeSearchUrl", "http://127.0.0.1:8123"},
                                   {"services/elevationKey", "secret%2Bkey"}});
    EXPECT_EQ(s->placeSearchServiceUrl, "http://127.0.0.1:8123");
    EXPECT_EQ(s->elevationAccessKey, "secret%2Bkey");
    // Clearing the store before saving leaves only what save itself writes: lastMapType is there,
    // but no key of the services group is.
    GuiTestEnvironment::clearSettingsStore();
    s->saveSettings();
    const auto settings = settingsStore();
    EXPECT_TRUE(settings->contains("lastMapType"));
    settings->beginGroup("services");
    EXPECT_TRUE(settings->childKeys().isEmpty());

    // serviceUrl joins base and path with exactly one slash: a trailing and a leading slash
    // collapse into one, and a missing one is inserted.
    EXPECT_EQ(CGlobalSettings::serviceUrl("https://host.example/", "/search?q=1"), "https://host.example/search?q=1");
    EXPECT_EQ(CGlobalSettings::serviceUrl("http://127.0.0.1:9", "reverse"), "http://127.0.0.1:9/reverse");
}

TEST_F(SettingsTest, SeededStoreSendsNothingToPublicServers)
{
    // The seeded store points every service and the online map at the closed local server, and
    // leaves update checks off.
    GuiTestEnvironment::seedSettings(GuiTestEnvironment::closedServerBase());
    const CGlobalSettings* s = loadWith({});
    for (const QString& address : {s->placeSearchServiceUrl, s->elevationServiceUrl, s->directionsServiceUrl,
                                   s->updateSiteUrl, s->webMapUrl, s->lastOnlineMapUrl}) {
        EXPECT_TRUE(address.startsWith("http://127.0.0.1:")) << address.toStdString();
    }
    EXPECT_FALSE(s->checkForUpdatesOnStart);
}

// Run as a child by StoresOfParallelProcessesAreApart: stores the marker and prints the
// settingsStore's file.
TEST(SettingsChild, DISABLED_WritesMarker)
{
    // Normal runs skip this test because of its DISABLED_ prefix, and the marker variable keeps it
    // from doing anything unless the parent test started it.
    const char* marker = std::getenv("TESSELIN_SETTINGS_MARKER");
    if (!marker) {
        GTEST_SKIP() << "runs only as a child process";
    }
    CGlobalSettings* s = CGlobalSettings::getInstance();
    // An empty search query shows that the child did not start from a store the parent or the
    // other child wrote.
    EXPECT_TRUE(s->lastSearchQuery.isEmpty());
    s->lastSearchQuery = QString::fromUtf8(marker);
    s->saveSettings();
    GuiTestEnvironment::restartSettings();
    EXPECT_EQ(CGlobalSettings::getInstance()->lastSearchQuery, QString::fromUtf8(marker));
    // The STORE= line is how the parent learns the path of the child's store.
    std::printf("STORE=%s\n", qPrintable(settingsStore()->fileName()));
}

TEST(SettingsProcesses, StoresOfParallelProcessesAreApart)
{
    // A process started with the marker runs no children, so this test never starts copies of
    // itself.
    if (std::getenv("TESSELIN_SETTINGS_MARKER")) {
        GTEST_SKIP() << "a child starts no further children";
    }
    QProcess children[2];
    // Both children start before either is awaited, so they run at the same time and would clash
    // if they shared a store.
    for (int i = 0; i < 2; ++i) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TESSELIN_SETTINGS_MARKER", QString("child-%1").arg(i));
        children[i].setProcessEnvironment(environment);
        // Merged channels put the child's printed path and any test failures into one output,
        // which is shown when a check fails.
        children[i].setProcessChannelMode(QProcess::MergedChannels);
        children[i].start(QCoreApplication::applicationFilePath(),
                          {"--gtest_filter=SettingsChild.DISABLED_WritesMarker", "--gtest_also_run_disabled_tests"});
    }
    QString files[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(children[i].waitForFinished(2 * GuiTestEnvironment::waitMs()));
        const QString output = QString::fromLocal8Bit(children[i].readAll());
        EXPECT_EQ(children[i].exitCode(), 0) << output.toStdString();
        const int at = output.indexOf("STORE=");
        ASSERT_GE(at, 0) << output.toStdString();
        // The path is what follows the six characters of STORE= up to the end of that line.
        files[i] = output.mid(at + 6).section('\n', 0, 0);
    }
    EXPECT_NE(files[0], files[1]);
    // The parent's own store stays separate and holds no child's marker.
    EXPECT_NE(files[0], settingsStore()->fileName());
    EXPECT_FALSE(settingsStore()->value("lastSearchQuery").toString().startsWith("child-"));
    // Each child removes its temporary home when it ends.
    EXPECT_FALSE(QFileInfo::exists(files[0]));
}

} // namespace

