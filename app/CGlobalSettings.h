#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QStringList>

namespace MapCore {
class MapSettings;
}

// The program's settings, read from the Qt settings store once at creation and written
// back by saveSettings. The main window and the dialogs read and change the members
// directly; the values the map engine needs are copied into MapCore::MapSettings.
class CGlobalSettings {
public:
    static CGlobalSettings* getInstance();
    // Ends the singleton together with the engine settings, so that the next
    // getInstance reads the store afresh (tests restarting the program's objects).
    static void destroyInstance();

    // The folder that stands for the program's own directory (fonts/, osmarender/);
    // empty means the directory of the running executable. Tests run from another
    // folder than the program and point it at the build tree.
    static void setApplicationDirOverride(const QString& directory);
    static QString applicationDir();

    // The path with "/" at its end unless it already ends with "/" or "\".
    static QString checkPathEndsWithSeparator(const QString& path);

    // The engine settings: fetched at each use, since core owns and may replace them.
    static MapCore::MapSettings* engineSettings();

    ~CGlobalSettings();
    CGlobalSettings(const CGlobalSettings&) = delete;
    CGlobalSettings& operator=(const CGlobalSettings&) = delete;

    void loadSettings();
    void saveSettings();

    // The service address with the path (and query) appended, one "/" between them.
    static QString serviceUrl(const QString& baseAddress, const QString& pathAndQuery);

    bool firstStart = false;
    bool checkForUpdatesOnStart = false;

    QString cacheDir;
    QString lastMapDir;
    QString lastStyleDir;
    QString lastMapSaveDir;
    QString lastTrackDir;
    QString lastMobileDatabaseFile;

    QStringList recentMaps;
    QStringList recentStyles;
    QStringList recentTracks;
    QStringList onlineMaps;

    int lastMapType = 0;

    QString lastOnlineMapUrl;
    QString onlineMapUserAgent;

    bool rememberMapPosition = false;
    bool rememberLoadedTracks = false;

    QString lastSearchQuery;

    QStringList loadedTracks;

    QColor trackColor;
    QColor selectedTrackColor;

    float trackWidth = 0.0f;

    bool routing_limitedAccess = false;
    bool routing_tollRoads = false;
    bool routing_ferry = false;
    bool routing_unpaved = false;
    bool routing_seasonalClosure = false;
    bool routing_countryCrossing = false;
    bool routing_optimizedRoute = false;

    float routing_cyclingFactor = 0.0f;

    int routing_routeTypeIdx = 0;
    int routing_gradeIdx = 0;

    QByteArray windowState;

    bool hideTrackDockWidget = false;
    bool hideSearchDockWidget = false;

    // The scale factor written by the next save. The engine keeps the factor it was
    // started with: its bitmaps are sized once, so a change applies at the next start.
    float mapScaleFactor = 1.0f;

    // Online services, group "services/": base addresses with their scheme, and the
    // access keys (already percent-encoded). Read only: the program never writes them
    // back, and the keys are never logged or shown.
    QString placeSearchServiceUrl;
    QString elevationServiceUrl;
    QString directionsServiceUrl;
    QString updateSiteUrl;
    QString webMapUrl;
    QString elevationAccessKey;
    QString directionsAccessKey;

    static const char* const ORGANIZATION_NAME;
    static const char* const APPLICATION_NAME;

private:
    CGlobalSettings();
};
