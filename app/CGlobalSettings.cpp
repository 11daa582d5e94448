#include "app/CGlobalSettings.h"

#include "app/SettingsFileCheck.h"
#include "core/DownloadMapSource.h"
#include "core/GeoPoint.h"
#include "core/MapPosition.h"
#include "core/MapSettings.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// The instance in use. A plain pointer, which the end of the process does not destroy.
CGlobalSettings* s_current = nullptr;
// The instance getInstance made when there was none.
std::unique_ptr<CGlobalSettings> s_ownInstance;
QString s_applicationDirOverride;

// The settings dialog offers 0.1 to 10; a stored factor outside (or not a number)
// would size tiles at nothing or at gigabytes.
constexpr float kMinScaleFactor = 0.1f;
constexpr float kMaxScaleFactor = 10.0f;

// Tiles are 256 pixels times the factor, and renderer and tile bitmaps only agree when
// that is a whole number of pixels.
float usableScaleFactor(float stored)
{
    if (std::isnan(stored)) {
        return 1.0f;
    }
    const float limited = std::min(kMaxScaleFactor, std::max(kMinScaleFactor, stored));
    return std::round(limited * 256.0f) / 256.0f;
}

QString firstStandardLocation(QStandardPaths::StandardLocation location)
{
    const QStringList locations = QStandardPaths::standardLocations(location);
    return locations.isEmpty() ? QString() : locations.first();
}

std::string utf8(const QString& text)
{
    return text.toUtf8().toStdString();
}

QString defaultOnlineMapUrl()
{
    const auto sources = MapGenerator::DownloadMapSource::createBuiltInSources();
    return sources.empty() ? QString() : QString::fromStdString(sources.front()->url);
}

} // namespace

const char* const CGlobalSettings::ORGANIZATION_NAME = "Tesselin";
const char* const CGlobalSettings::APPLICATION_NAME = "Tesselin Map";

CGlobalSettings* CGlobalSettings::getInstance()
{
    if (!s_current) {
        s_ownInstance = std::make_unique<CGlobalSettings>();
    }
    return s_current;
}

void CGlobalSettings::destroyInstance()
{
    s_ownInstance.reset();
}

void CGlobalSettings::setApplicationDirOverride(const QString& directory)
{
    s_applicationDirOverride = directory;
}

QString CGlobalSettings::applicationDir()
{
    return s_applicationDirOverride.isEmpty() ? QCoreApplication::applicationDirPath() : s_applicationDirOverride;
}

QString CGlobalSettings::checkPathEndsWithSeparator(const QString& path)
{
    if (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'))) {
        return path;
    }
    return path + QLatin1Char('/');
}

MapCore::MapSettings* CGlobalSettings::engineSettings()
{
    return MapCore::MapSettings::getInstance();
}

QString CGlobalSettings::serviceUrl(const QString& baseAddress, const QString& pathAndQuery)
{
    QString base = baseAddress;
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    if (pathAndQuery.startsWith(QLatin1Char('/'))) {
        return base + pathAndQuery;
    }
    return base + QLatin1Char('/') + pathAndQuery;
}

CGlobalSettings::CGlobalSettings()
    : m_engineSettings(std::make_unique<MapCore::MapSettings>())
{
    m_engineSettings->makeCurrent();
    s_current = this;
    loadSettings();
}

CGlobalSettings::~CGlobalSettings()
{
    if (s_current == this) {
        s_current = nullptr;
    }
}

const SettingsFileCheck::KeyKinds& CGlobalSettings::storedKinds()
{
    using Kind = SettingsFileCheck::ValueKind;
    static const SettingsFileCheck::KeyKinds kinds = [] {
        SettingsFileCheck::KeyKinds table;
        for (const char* key :
             {"firstStart", "checkForUpdatesOnStart", "lastMapType", "hideTrackDockWidget", "hideSearchDockWidget",
              "rememberMapPosition", "rememberLoadedTracks", "trackColor", "selectedTrackColor", "trackWidth",
              "positionIsDefined", "mapLatitude", "mapLongitude", "mapZoom", "mapsettings/USE_UNIFONT",
              "mapsettings/persistentMapCache", "mapsettings/useMetricUnits", "mapsettings/mapScaleFactor",
              "routing_limitedAccess", "routing_tollRoads", "routing_ferry", "routing_unpaved",
              "routing_seasonalClosure", "routing_countryCrossing", "routing_optimizedRoute", "routing_cyclingFactor",
              "routing_routeTypeIdx", "routing_gradeIdx"}) {
            table.insert(QString::fromLatin1(key), Kind::Number);
        }
        for (const char* key :
             {"cacheDir", "lastMapDir", "lastStyleDir", "lastMapSaveDir", "lastTrackDir", "lastMobileDatabaseFile",
              "lastOnlineMapUrl", "onlineMapUserAgent", "lastSearchQuery", "services/placeSearchUrl",
              "services/elevationUrl", "services/directionsUrl", "services/updateSiteUrl", "services/webMapUrl",
              "services/elevationKey", "services/directionsKey"}) {
            table.insert(QString::fromLatin1(key), Kind::Text);
        }
        for (const char* key : {"recentMaps", "recentStyles", "recentTracks", "onlineMaps", "loadedTracks"}) {
            table.insert(QString::fromLatin1(key), Kind::TextList);
        }
        table.insert(QStringLiteral("windowState"), Kind::Bytes);
        return table;
    }();
    return kinds;
}

void CGlobalSettings::loadSettings()
{
    // QSettings trusts what it parses, and it parses every value of the file at the first
    // read: a damaged value must be gone before then. (Opening the store only finds and
    // reads the file.)
    const QString storeFile =
        QSettings{QString::fromLatin1(ORGANIZATION_NAME), QString::fromLatin1(APPLICATION_NAME)}.fileName();
    if (!SettingsFileCheck::cleanFile(storeFile, storedKinds())) {
        qWarning().noquote() << QStringLiteral("Settings file %1 could not be rewritten").arg(storeFile);
    }

    QSettings settings{QString::fromLatin1(ORGANIZATION_NAME), QString::fromLatin1(APPLICATION_NAME)};
    MapCore::MapSettings* engine = m_engineSettings.get();

    firstStart = settings.value(QStringLiteral("firstStart"), true).toBool();
    checkForUpdatesOnStart = settings.value(QStringLiteral("checkForUpdatesOnStart"), false).toBool();

    const QString documents = firstStandardLocation(QStandardPaths::DocumentsLocation);
    cacheDir = QDir::toNativeSeparators(
        settings
            .value(QStringLiteral("cacheDir"),
                   firstStandardLocation(QStandardPaths::CacheLocation) + QStringLiteral("/maps/"))
            .toString());
    lastMapDir = QDir::toNativeSeparators(settings.value(QStringLiteral("lastMapDir"), documents).toString());
    lastStyleDir = QDir::toNativeSeparators(settings.value(QStringLiteral("lastStyleDir"), documents).toString());
    lastMapSaveDir = QDir::toNativeSeparators(
        settings.value(QStringLiteral("lastMapSaveDir"), firstStandardLocation(QStandardPaths::PicturesLocation))
            .toString());
    lastTrackDir = QDir::toNativeSeparators(settings.value(QStringLiteral("lastTrackDir"), documents).toString());

    if (!QDir(cacheDir).exists()) {
        QDir().mkpath(cacheDir);
    }
    cacheDir = checkPathEndsWithSeparator(cacheDir);

    lastMobileDatabaseFile = settings.value(QStringLiteral("lastMobileDatabaseFile"), QString()).toString();
    if (lastMobileDatabaseFile.isEmpty()) {
        lastMobileDatabaseFile = documents;
    }

    const QString appDir = checkPathEndsWithSeparator(applicationDir());
    const QString defaultThemeFile = appDir + QStringLiteral("osmarender/osmarender.xml");
    const QString defaultThemeDir = appDir + QStringLiteral("osmarender/");
    engine->tileCacheDir = utf8(cacheDir);
    engine->fontsDir = utf8(appDir + QStringLiteral("fonts/"));
    engine->defaultThemeFile = utf8(defaultThemeFile);
    engine->defaultThemeDir = utf8(defaultThemeDir);
    qDebug() << "Style path: " << defaultThemeFile;

    // A folder stands for the default theme. The default names the documents folder,
    // which may not exist (yet), and every save writes it back: it stands for the default
    // theme at every start, as does any path in the form of a folder ("Reset theme"
    // leaves one that may be gone by now).
    const QFileInfo styleInfo(lastStyleDir);
    const bool namesFolder = styleInfo.isDir() || lastStyleDir == QDir::toNativeSeparators(documents)
        || lastStyleDir.endsWith(QLatin1Char('/')) || lastStyleDir.endsWith(QLatin1Char('\\'));
    if (namesFolder) {
        engine->themeFile = utf8(defaultThemeFile);
        engine->themeDir = utf8(defaultThemeDir);
    } else {
        engine->themeFile = utf8(lastStyleDir);
        engine->themeDir = utf8(checkPathEndsWithSeparator(styleInfo.absolutePath()));
    }

    recentMaps = settings.value(QStringLiteral("recentMaps")).toStringList();
    recentStyles = settings.value(QStringLiteral("recentStyles")).toStringList();
    recentTracks = settings.value(QStringLiteral("recentTracks")).toStringList();
    onlineMaps = settings.value(QStringLiteral("onlineMaps")).toStringList();
    lastMapType = settings.value(QStringLiteral("lastMapType"), 3).toInt();
    lastOnlineMapUrl = settings.value(QStringLiteral("lastOnlineMapUrl"), defaultOnlineMapUrl()).toString();
    onlineMapUserAgent =
        settings.value(QStringLiteral("onlineMapUserAgent"), QStringLiteral("Mozilla Firefox")).toString();
    lastSearchQuery = settings.value(QStringLiteral("lastSearchQuery"), QString()).toString();
    windowState = settings.value(QStringLiteral("windowState"), QByteArray()).toByteArray();
    hideTrackDockWidget = settings.value(QStringLiteral("hideTrackDockWidget"), false).toBool();
    hideSearchDockWidget = settings.value(QStringLiteral("hideSearchDockWidget"), false).toBool();
    rememberMapPosition = settings.value(QStringLiteral("rememberMapPosition"), true).toBool();
    rememberLoadedTracks = settings.value(QStringLiteral("rememberLoadedTracks"), true).toBool();
    loadedTracks = settings.value(QStringLiteral("loadedTracks")).toStringList();

    trackColor = QColor::fromRgba(settings.value(QStringLiteral("trackColor"), QColor(0, 0, 255, 255).rgba()).toUInt());
    selectedTrackColor = QColor::fromRgba(
        settings.value(QStringLiteral("selectedTrackColor"), QColor(255, 0, 0, 255).rgba()).toUInt());
    trackWidth = settings.value(QStringLiteral("trackWidth"), 4.0f).toFloat();

    if (settings.value(QStringLiteral("positionIsDefined"), false).toBool()) {
        const double latitude = settings.value(QStringLiteral("mapLatitude"), 0.0).toDouble();
        const double longitude = settings.value(QStringLiteral("mapLongitude"), 0.0).toDouble();
        const int zoom = settings.value(QStringLiteral("mapZoom"), 0).toInt();
        // GeoPoint replaces a coordinate that is out of range or not a number by 0.
        engine->startMapPosition = std::make_shared<MapCore::MapPosition>(MapCore::GeoPoint(latitude, longitude),
                                                                          static_cast<uint8_t>(zoom));
    }

    engine->USE_UNIFONT = settings.value(QStringLiteral("mapsettings/USE_UNIFONT"), false).toBool();
    engine->persistentMapCache = settings.value(QStringLiteral("mapsettings/persistentMapCache"), true).toBool();
    engine->userAgent = utf8(onlineMapUserAgent);
    engine->useMetricUnits = settings.value(QStringLiteral("mapsettings/useMetricUnits"), true).toBool();
    mapScaleFactor = usableScaleFactor(settings.value(QStringLiteral("mapsettings/mapScaleFactor"), 1.0f).toFloat());
    MapCore::MapSettings::setScaleFactor(mapScaleFactor);

    routing_limitedAccess = settings.value(QStringLiteral("routing_limitedAccess"), false).toBool();
    routing_tollRoads = settings.value(QStringLiteral("routing_tollRoads"), false).toBool();
    routing_ferry = settings.value(QStringLiteral("routing_ferry"), false).toBool();
    routing_unpaved = settings.value(QStringLiteral("routing_unpaved"), false).toBool();
    routing_seasonalClosure = settings.value(QStringLiteral("routing_seasonalClosure"), false).toBool();
    routing_countryCrossing = settings.value(QStringLiteral("routing_countryCrossing"), false).toBool();
    routing_optimizedRoute = settings.value(QStringLiteral("routing_optimizedRoute"), false).toBool();
    routing_cyclingFactor = settings.value(QStringLiteral("routing_cyclingFactor"), 1.0f).toFloat();
    routing_routeTypeIdx = settings.value(QStringLiteral("routing_routeTypeIdx"), 0).toInt();
    routing_gradeIdx = settings.value(QStringLiteral("routing_gradeIdx"), 0).toInt();

    settings.beginGroup(QStringLiteral("services"));
    placeSearchServiceUrl =
        settings.value(QStringLiteral("placeSearchUrl"), QStringLiteral("https://nominatim.openstreetmap.org"))
            .toString();
    elevationServiceUrl =
        settings.value(QStringLiteral("elevationUrl"), QStringLiteral("https://open.mapquestapi.com")).toString();
    directionsServiceUrl =
        settings.value(QStringLiteral("directionsUrl"), QStringLiteral("https://open.mapquestapi.com")).toString();
    updateSiteUrl =
        settings.value(QStringLiteral("updateSiteUrl"), QStringLiteral("https://tesselin.example.org")).toString();
    webMapUrl = settings.value(QStringLiteral("webMapUrl"), QStringLiteral("https://www.openstreetmap.org")).toString();
    elevationAccessKey = settings.value(QStringLiteral("elevationKey"), QString()).toString();
    directionsAccessKey = settings.value(QStringLiteral("directionsKey"), QString()).toString();
    settings.endGroup();
}

void CGlobalSettings::saveSettings()
{
    QSettings settings{QString::fromLatin1(ORGANIZATION_NAME), QString::fromLatin1(APPLICATION_NAME)};
    const MapCore::MapSettings* engine = m_engineSettings.get();

    settings.setValue(QStringLiteral("firstStart"), firstStart);
    settings.setValue(QStringLiteral("checkForUpdatesOnStart"), checkForUpdatesOnStart);
    settings.setValue(QStringLiteral("cacheDir"), cacheDir);
    settings.setValue(QStringLiteral("lastMapDir"), lastMapDir);
    settings.setValue(QStringLiteral("lastStyleDir"), lastStyleDir);
    settings.setValue(QStringLiteral("lastMapSaveDir"), lastMapSaveDir);
    settings.setValue(QStringLiteral("lastTrackDir"), lastTrackDir);
    settings.setValue(QStringLiteral("lastMobileDatabaseFile"), lastMobileDatabaseFile);
    settings.setValue(QStringLiteral("recentMaps"), recentMaps);
    settings.setValue(QStringLiteral("recentStyles"), recentStyles);
    settings.setValue(QStringLiteral("recentTracks"), recentTracks);
    settings.setValue(QStringLiteral("onlineMaps"), onlineMaps);
    settings.setValue(QStringLiteral("lastMapType"), lastMapType);
    settings.setValue(QStringLiteral("lastOnlineMapUrl"), lastOnlineMapUrl);
    settings.setValue(QStringLiteral("lastSearchQuery"), lastSearchQuery);
    settings.setValue(QStringLiteral("windowState"), windowState);
    settings.setValue(QStringLiteral("hideTrackDockWidget"), hideTrackDockWidget);
    settings.setValue(QStringLiteral("hideSearchDockWidget"), hideSearchDockWidget);
    settings.setValue(QStringLiteral("rememberMapPosition"), rememberMapPosition);
    settings.setValue(QStringLiteral("rememberLoadedTracks"), rememberLoadedTracks);
    if (!rememberLoadedTracks) {
        loadedTracks.clear();
    }
    settings.setValue(QStringLiteral("loadedTracks"), loadedTracks);
    settings.setValue(QStringLiteral("trackColor"), trackColor.rgba());
    settings.setValue(QStringLiteral("selectedTrackColor"), selectedTrackColor.rgba());
    settings.setValue(QStringLiteral("trackWidth"), trackWidth);

    if (engine->startMapPosition) {
        settings.setValue(QStringLiteral("positionIsDefined"), true);
        settings.setValue(QStringLiteral("mapLatitude"), engine->startMapPosition->geoPoint.latitude);
        settings.setValue(QStringLiteral("mapLongitude"), engine->startMapPosition->geoPoint.longitude);
        settings.setValue(QStringLiteral("mapZoom"), static_cast<int>(engine->startMapPosition->zoomLevel));
    } else {
        settings.setValue(QStringLiteral("positionIsDefined"), false);
    }

    settings.setValue(QStringLiteral("mapsettings/USE_UNIFONT"), engine->USE_UNIFONT);
    settings.setValue(QStringLiteral("mapsettings/persistentMapCache"), engine->persistentMapCache);
    settings.setValue(QStringLiteral("mapsettings/useMetricUnits"), engine->useMetricUnits);
    settings.setValue(QStringLiteral("mapsettings/mapScaleFactor"), mapScaleFactor);
    settings.setValue(QStringLiteral("onlineMapUserAgent"), onlineMapUserAgent);

    settings.setValue(QStringLiteral("routing_limitedAccess"), routing_limitedAccess);
    settings.setValue(QStringLiteral("routing_tollRoads"), routing_tollRoads);
    settings.setValue(QStringLiteral("routing_ferry"), routing_ferry);
    settings.setValue(QStringLiteral("routing_unpaved"), routing_unpaved);
    settings.setValue(QStringLiteral("routing_seasonalClosure"), routing_seasonalClosure);
    settings.setValue(QStringLiteral("routing_countryCrossing"), routing_countryCrossing);
    settings.setValue(QStringLiteral("routing_optimizedRoute"), routing_optimizedRoute);
    settings.setValue(QStringLiteral("routing_cyclingFactor"), routing_cyclingFactor);
    settings.setValue(QStringLiteral("routing_routeTypeIdx"), routing_routeTypeIdx);
    settings.setValue(QStringLiteral("routing_gradeIdx"), routing_gradeIdx);

    settings.sync();
}
