/*
 * Keeps the program's settings in one object, read from the Qt settings store when it is built and
 * written back by saveSettings. Before the store is read, the settings file is checked against the
 * kind of value each known key holds. Each value is then read with its key's default, and numbers
 * that would make drawing too large are clamped. The values the map engine needs are copied into
 * an engine settings object owned here. The constructor makes that object current and registers
 * itself before loading, and getInstance hands out the last instance built, making one on first
 * use.
 */
#include "app/CGlobalSettings.h"

#include "app/SettingsFileCheck.h"
#include "app/SettingsKeys.h"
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
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// The instance in use. A plain pointer, which the end of the process does not destroy.
CGlobalSettings* s_current = nullptr;
// The instance getInstance made when there was none.
std::unique_ptr<CGlobalSettings> s_ownInstance;
// Empty means applicationDir falls back to the folder of the running executable.
QString s_applicationDirOverride;

// The settings dialog offers 0.1 to 10; a stored factor outside (or not a number)
// would size tiles at nothing or at gigabytes.
constexpr float kMinScaleFactor = 0.1f;
constexpr float kMaxScaleFactor = 10.0f;

// Tiles are 256 pixels times the factor, and renderer and tile bitmaps only agree when
// that is a whole number of pixels.
float usableScaleFactor(float stored)
{
    // A stored factor that is no number becomes 1, the plain tile size, before any clamping.
    if (std::isnan(stored)) {
        return 1.0f;
    }
    // Clamped to [0.1, 10], then rounded to the nearest 1/256. A stored 1.3 gives 332.8, rounded
    // to 333, so the factor is 333/256 = 1.30078125 and tiles are 333 pixels. A stored 50 gives
    // 10.
    const float limited = std::min(kMaxScaleFactor, std::max(kMinScaleFactor, stored));
    return std::round(limited * 256.0f) / 256.0f;
}

// The range of the settings dialog's track width box (its default range). Every redraw
// strokes each track at this width times the scale factor: a stored 1e15 would cost
// seconds and gigabytes per frame.
constexpr double kMinTrackWidth = 0.0;
constexpr double kMaxTrackWidth = 99.99;
// The range of the route dialog's cycling factor box.
constexpr double kMinCyclingFactor = 0.1;
constexpr double kMaxCyclingFactor = 100.0;

// A stored number within [minimum, maximum]; the fallback for what is no number (NaN,
// text). Read as a double, so that a huge integer is not first cut to 32 bits.
double boundedNumber(const QVariant& stored, double minimum, double maximum, double fallback)
{
    bool ok = false;
    const double value = stored.toDouble(&ok);
    if (!ok || std::isnan(value)) {
        return fallback;
    }
    return std::min(maximum, std::max(minimum, value));
}

QString firstStandardLocation(QStandardPaths::StandardLocation location)
{
    const QStringList locations = QStandardPaths::standardLocations(location);
    // Empty when the platform lists no such location. Callers then append to, or fall back on, an
    // empty path.
    return locations.isEmpty() ? QString() : locations.first();
}

std::string utf8(const QString& text)
{
    // The engine settings hold paths and texts as std::string encoded in UTF-8.
    return text.toUtf8().toStdString();
}

QVariant fallbackValue(const char* text)
{
    // A text default becomes a QString, so toString and toStringList read it the same way they
    // read stored text.
    return QString::fromUtf8(text);
}

template <typename T>
QVariant fallbackValue(T value)
{
    // Defaults of every other type are wrapped in a QVariant as they are.
    return QVariant::fromValue(value);
}

// The stored value, or the key's default when the store has none.
template <typename T>
QVariant storedValue(const QSettings& settings, const SettingsKeys::Key<T>& key)
{
    return settings.value(key.key(), fallbackValue(key.fallback));
}

// For keys known only by name, the caller supplies the default; with none given it is an invalid
// QVariant.
QVariant storedValue(const QSettings& settings, const SettingsKeys::Name& name, const QVariant& fallback = QVariant())
{
    return settings.value(name.key(), fallback);
}

QString defaultOnlineMapUrl()
{
    // Builds the built-in sources and takes the first one's address, or an empty text when there
    // are none. It runs on every load, because its result is passed as a default even when the
    // store holds a value.
    const auto sources = MapGenerator::DownloadMapSource::createBuiltInSources();
    return sources.empty() ? QString() : QString::fromStdString(sources.front()->url);
}

} // namespace

const char* const CGlobalSettings::ORGANIZATION_NAME = "Tesselin";
const char* const CGlobalSettings::APPLICATION_NAME = "Tesselin Map";

CGlobalSettings* CGlobalSettings::getInstance()
{
    // If a constructor has already run elsewhere, s_current is set and that instance is returned.
    // Otherwise one is made and owned here, and its constructor sets s_current, which is what this
    // returns.
    if (!s_current) {
        s_ownInstance = std::make_unique<CGlobalSettings>();
    }
    return s_current;
}

void CGlobalSettings::destroyInstance()
{
    // Only the owned instance ends. Its destructor clears s_current if it is still the instance in
    // use, so the next getInstance builds and loads a new one; an instance owned by main is
    // untouched.
    s_ownInstance.reset();
}

void CGlobalSettings::setApplicationDirOverride(const QString& directory)
{
    s_applicationDirOverride = directory;
}

QString CGlobalSettings::applicationDir()
{
    // An empty override means the executable's folder as Qt reports it.
    return s_applicationDirOverride.isEmpty() ? QCoreApplication::applicationDirPath() : s_applicationDirOverride;
}

QString CGlobalSettings::checkPathEndsWithSeparator(const QString& path)
{
    // Both separators count because the paths have been through toNativeSeparators. An empty path
    // becomes "/".
    if (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'))) {
        return path;
    }
    return path + QLatin1Char('/');
}

MapCore::MapSettings* CGlobalSettings::engineSettings()
{
    // Asks MapCore for its settings in use. Each constructor here calls makeCurrent on its own
    // engine settings before loading.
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
    // Made current and registered before loadSettings fills these engine settings and sets the
    // scale factor. From here on, getInstance returns this object instead of making one.
    m_engineSettings->makeCurrent();
    s_current = this;
    loadSettings();
}

CGlobalSettings::~CGlobalSettings()
{
    // Clears the registration only if it is still this object, so ending an older instance leaves
    // a newer one in use. The engine settings end with m_engineSettings.
    if (s_current == this) {
        s_current = nullptr;
    }
}

const SettingsFileCheck::KeyKinds& CGlobalSettings::storedKinds()
{
    // Built once, on the first call, from every name SettingsKeys lists. C++ makes that one-time
    // build thread-safe, and later calls return the same table.
    static const SettingsFileCheck::KeyKinds kinds = [] {
        SettingsFileCheck::KeyKinds table;
        for (const SettingsKeys::Name& name : SettingsKeys::all()) {
            table.insert(name.key(), name.kind);
        }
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
    // The QSettings in the statement above was a temporary used only to learn the file's path, and
    // it is gone before cleanFile rewrites that file. A failed rewrite is only logged, and loading
    // goes on with the file as it is.
    if (!SettingsFileCheck::cleanFile(storeFile, storedKinds())) {
        qWarning().noquote() << QStringLiteral("Settings file %1 could not be rewritten").arg(storeFile);
    }

    // Opened after the check, so its first read parses the cleaned file.
    QSettings settings{QString::fromLatin1(ORGANIZATION_NAME), QString::fromLatin1(APPLICATION_NAME)};
    MapCore::MapSettings* engine = m_engineSettings.get();
    using Keys = SettingsKeys;

    firstStart = storedValue(settings, Keys::firstStart).toBool();
    checkForUpdatesOnStart = storedValue(settings, Keys::checkForUpdatesOnStart).toBool();

    const QString documents = firstStandardLocation(QStandardPaths::DocumentsLocation);
    // The default cache folder is the platform's cache location plus "/maps/". Every folder read
    // here is converted to the platform's separators.
    cacheDir = QDir::toNativeSeparators(
        storedValue(settings, Keys::cacheDir,
                    firstStandardLocation(QStandardPaths::CacheLocation) + QStringLiteral("/maps/"))
            .toString());
    lastMapDir = QDir::toNativeSeparators(storedValue(settings, Keys::lastMapDir, documents).toString());
    lastStyleDir = QDir::toNativeSeparators(storedValue(settings, Keys::lastStyleDir, documents).toString());
    lastMapSaveDir = QDir::toNativeSeparators(
        storedValue(settings, Keys::lastMapSaveDir, firstStandardLocation(QStandardPaths::PicturesLocation))
            .toString());
    lastTrackDir = QDir::toNativeSeparators(storedValue(settings, Keys::lastTrackDir, documents).toString());

    // mkpath also creates missing parent folders. The separator is appended only after that, so
    // the engine gets a folder path it can add file names to.
    if (!QDir(cacheDir).exists()) {
        QDir().mkpath(cacheDir);
    }
    cacheDir = checkPathEndsWithSeparator(cacheDir);

    lastMobileDatabaseFile = storedValue(settings, Keys::lastMobileDatabaseFile).toString();
    // An empty stored name, not only a missing one, falls back to the documents folder.
    if (lastMobileDatabaseFile.isEmpty()) {
        lastMobileDatabaseFile = documents;
    }

    // Fonts and the default theme lie below the program's folder, or below the override. appDir
    // always ends with a separator.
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
        // Otherwise the stored path is taken as a theme file, and its own folder, made absolute
        // and ending in a separator, becomes the theme folder.
        engine->themeFile = utf8(lastStyleDir);
        engine->themeDir = utf8(checkPathEndsWithSeparator(styleInfo.absolutePath()));
    }

    // Each recent list keeps only its first MAX_RECENT_FILES entries (11); later entries are
    // dropped.
    recentMaps = storedValue(settings, Keys::recentMaps).toStringList().mid(0, MAX_RECENT_FILES);
    recentStyles = storedValue(settings, Keys::recentStyles).toStringList().mid(0, MAX_RECENT_FILES);
    recentTracks = storedValue(settings, Keys::recentTracks).toStringList().mid(0, MAX_RECENT_FILES);
    onlineMaps = storedValue(settings, Keys::onlineMaps).toStringList();
    lastMapType = storedValue(settings, Keys::lastMapType).toInt();
    // Without a stored address, the online map address is that of the first built-in source.
    lastOnlineMapUrl = storedValue(settings, Keys::lastOnlineMapUrl, defaultOnlineMapUrl()).toString();
    onlineMapUserAgent = storedValue(settings, Keys::onlineMapUserAgent).toString();
    lastSearchQuery = storedValue(settings, Keys::lastSearchQuery).toString();
    windowState = storedValue(settings, Keys::windowState, QByteArray()).toByteArray();
    hideTrackDockWidget = storedValue(settings, Keys::hideTrackDockWidget).toBool();
    hideSearchDockWidget = storedValue(settings, Keys::hideSearchDockWidget).toBool();
    rememberMapPosition = storedValue(settings, Keys::rememberMapPosition).toBool();
    rememberLoadedTracks = storedValue(settings, Keys::rememberLoadedTracks).toBool();
    loadedTracks = storedValue(settings, Keys::loadedTracks).toStringList();
    // A file is listed once however often it is opened; a name written twice is one file.
    loadedTracks.removeDuplicates();
    // A list still longer than 100 after that is logged and cut to its first 100 names.
    if (loadedTracks.size() > MAX_REMEMBERED_TRACKS) {
        qWarning().noquote() << QStringLiteral("Settings file %1: %2 names %3 track files; the first %4 are reopened.")
                                    .arg(storeFile, Keys::loadedTracks.key())
                                    .arg(loadedTracks.size())
                                    .arg(MAX_REMEMBERED_TRACKS);
        loadedTracks.erase(loadedTracks.begin() + MAX_REMEMBERED_TRACKS, loadedTracks.end());
    }

    // saveSettings stores colours as one unsigned ARGB number, and they are read back in that
    // form. The key's default applies when none is stored.
    trackColor = QColor::fromRgba(storedValue(settings, Keys::trackColor).toUInt());
    selectedTrackColor = QColor::fromRgba(storedValue(settings, Keys::selectedTrackColor).toUInt());
    trackWidth = static_cast<float>(boundedNumber(storedValue(settings, Keys::trackWidth), kMinTrackWidth,
                                                  kMaxTrackWidth, Keys::trackWidth.fallback));

    // Without the positionIsDefined flag, the engine's start position is left as it is. Latitude,
    // longitude and zoom are read only together.
    if (storedValue(settings, Keys::positionIsDefined).toBool()) {
        const double latitude = storedValue(settings, Keys::mapLatitude).toDouble();
        const double longitude = storedValue(settings, Keys::mapLongitude).toDouble();
        const int zoom = storedValue(settings, Keys::mapZoom).toInt();
        // GeoPoint replaces a coordinate that is out of range or not a number by 0.
        engine->startMapPosition = std::make_shared<MapCore::MapPosition>(MapCore::GeoPoint(latitude, longitude),
                                                                          static_cast<uint8_t>(zoom));
    }

    // These flags go straight into the engine settings. The engine's user agent is the same text
    // kept in onlineMapUserAgent.
    engine->USE_UNIFONT = storedValue(settings, Keys::useUnifont).toBool();
    engine->persistentMapCache = storedValue(settings, Keys::persistentMapCache).toBool();
    engine->userAgent = utf8(onlineMapUserAgent);
    engine->useMetricUnits = storedValue(settings, Keys::useMetricUnits).toBool();
    // The usable factor is kept for the next save and also handed to MapSettings as the factor the
    // engine starts with.
    mapScaleFactor = usableScaleFactor(storedValue(settings, Keys::mapScaleFactor).toFloat());
    MapCore::MapSettings::setScaleFactor(mapScaleFactor);

    routing_limitedAccess = storedValue(settings, Keys::routingLimitedAccess).toBool();
    routing_tollRoads = storedValue(settings, Keys::routingTollRoads).toBool();
    routing_ferry = storedValue(settings, Keys::routingFerry).toBool();
    routing_unpaved = storedValue(settings, Keys::routingUnpaved).toBool();
    routing_seasonalClosure = storedValue(settings, Keys::routingSeasonalClosure).toBool();
    routing_countryCrossing = storedValue(settings, Keys::routingCountryCrossing).toBool();
    routing_optimizedRoute = storedValue(settings, Keys::routingOptimizedRoute).toBool();
    // The cycling factor is clamped to [0.1, 100], so a stored 0 becomes 0.1. A value that is no
    // number becomes the key's default.
    routing_cyclingFactor = static_cast<float>(boundedNumber(storedValue(settings, Keys::routingCyclingFactor),
                                                             kMinCyclingFactor, kMaxCyclingFactor,
                                                             Keys::routingCyclingFactor.fallback));
    routing_routeTypeIdx = storedValue(settings, Keys::routingRouteTypeIdx).toInt();
    routing_gradeIdx = storedValue(settings, Keys::routingGradeIdx).toInt();

    // The service addresses and keys are read on every load, but saveSettings writes none of them,
    // so they change only in the store.
    placeSearchServiceUrl = storedValue(settings, Keys::placeSearchUrl).toString();
    elevationServiceUrl = storedValue(settings, Keys::elevationUrl).toString();
    directionsServiceUrl = storedValue(settings, Keys::directionsUrl).toString();
    updateSiteUrl = storedValue(settings, Keys::updateSiteUrl).toString();
    webMapUrl = storedValue(settings, Keys::webMapUrl).toString();
    elevationAccessKey = storedValue(settings, Keys::elevationKey).toString();
    directionsAccessKey = storedValue(settings, Keys::directionsKey).toString();
}

void CGlobalSettings::saveSettings()
{
    // Every value goes through one QSettings, and the sync at the end writes them out. Keys not
    // set here keep what the store had, the service addresses among them.
    QSettings settings{QString::fromLatin1(ORGANIZATION_NAME), QString::fromLatin1(APPLICATION_NAME)};
    const MapCore::MapSettings* engine = m_engineSettings.get();

    using Keys = SettingsKeys;

    settings.setValue(Keys::firstStart.key(), firstStart);
    settings.setValue(Keys::checkForUpdatesOnStart.key(), checkForUpdatesOnStart);
    settings.setValue(Keys::cacheDir.key(), cacheDir);
    settings.setValue(Keys::lastMapDir.key(), lastMapDir);
    settings.setValue(Keys::lastStyleDir.key(), lastStyleDir);
    settings.setValue(Keys::lastMapSaveDir.key(), lastMapSaveDir);
    settings.setValue(Keys::lastTrackDir.key(), lastTrackDir);
    settings.setValue(Keys::lastMobileDatabaseFile.key(), lastMobileDatabaseFile);
    settings.setValue(Keys::recentMaps.key(), recentMaps);
    settings.setValue(Keys::recentStyles.key(), recentStyles);
    settings.setValue(Keys::recentTracks.key(), recentTracks);
    settings.setValue(Keys::onlineMaps.key(), onlineMaps);
    settings.setValue(Keys::lastMapType.key(), lastMapType);
    settings.setValue(Keys::lastOnlineMapUrl.key(), lastOnlineMapUrl);
    settings.setValue(Keys::lastSearchQuery.key(), lastSearchQuery);
    settings.setValue(Keys::windowState.key(), windowState);
    settings.setValue(Keys::hideTrackDockWidget.key(), hideTrackDockWidget);
    settings.setValue(Keys::hideSearchDockWidget.key(), hideSearchDockWidget);
    settings.setValue(Keys::rememberMapPosition.key(), rememberMapPosition);
    settings.setValue(Keys::rememberLoadedTracks.key(), rememberLoadedTracks);
    // When tracks are not remembered, the member itself is emptied, not only the saved copy, so
    // the list is also gone for the rest of the run.
    if (!rememberLoadedTracks) {
        loadedTracks.clear();
    }
    settings.setValue(Keys::loadedTracks.key(), loadedTracks);
    // Saved as one unsigned ARGB number, the form loadSettings reads back with fromRgba.
    settings.setValue(Keys::trackColor.key(), trackColor.rgba());
    settings.setValue(Keys::selectedTrackColor.key(), selectedTrackColor.rgba());
    settings.setValue(Keys::trackWidth.key(), trackWidth);

    // The position saved is the engine's start position. With none, only the flag is written as
    // false, and the old coordinates stay in the store unused.
    if (engine->startMapPosition) {
        settings.setValue(Keys::positionIsDefined.key(), true);
        settings.setValue(Keys::mapLatitude.key(), engine->startMapPosition->geoPoint.latitude);
        settings.setValue(Keys::mapLongitude.key(), engine->startMapPosition->geoPoint.longitude);
        settings.setValue(Keys::mapZoom.key(), static_cast<int>(engine->startMapPosition->zoomLevel));
    } else {
        settings.setValue(Keys::positionIsDefined.key(), false);
    }

    // These two engine fields are read with load(); useMetricUnits is read as a plain field.
    settings.setValue(Keys::useUnifont.key(), engine->USE_UNIFONT.load());
    settings.setValue(Keys::persistentMapCache.key(), engine->persistentMapCache.load());
    settings.setValue(Keys::useMetricUnits.key(), engine->useMetricUnits);
    // The member is written, not the engine's factor, so a change made during this run applies at
    // the next start.
    settings.setValue(Keys::mapScaleFactor.key(), mapScaleFactor);
    settings.setValue(Keys::onlineMapUserAgent.key(), onlineMapUserAgent);

    settings.setValue(Keys::routingLimitedAccess.key(), routing_limitedAccess);
    settings.setValue(Keys::routingTollRoads.key(), routing_tollRoads);
    settings.setValue(Keys::routingFerry.key(), routing_ferry);
    settings.setValue(Keys::routingUnpaved.key(), routing_unpaved);
    settings.setValue(Keys::routingSeasonalClosure.key(), routing_seasonalClosure);
    settings.setValue(Keys::routingCountryCrossing.key(), routing_countryCrossing);
    settings.setValue(Keys::routingOptimizedRoute.key(), routing_optimizedRoute);
    settings.setValue(Keys::routingCyclingFactor.key(), routing_cyclingFactor);
    settings.setValue(Keys::routingRouteTypeIdx.key(), routing_routeTypeIdx);
    settings.setValue(Keys::routingGradeIdx.key(), routing_gradeIdx);

    // sync writes the changes to the file now, rather than when the QSettings object ends.
    settings.sync();
}
