#pragma once

#include "app/SettingsFileCheck.h"

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QStringList>

#include <memory>

namespace MapCore {
class MapSettings;
}

// The program's settings, read from the Qt settings store once at creation and written
// back by saveSettings. The main window and the dialogs read and change the members
// directly; the values the map engine needs are copied into the engine settings, which
// this object owns and makes the MapCore::MapSettings in use for its life.
//
// main owns the program's instance, so that it ends, engine settings included, before
// the process does; code without one (tests) gets one made on first use.
class CGlobalSettings {
public:
    // The instance in use: the last one created, else one made now and read from the
    // store.
    static CGlobalSettings* getInstance();
    // Ends the instance made by getInstance together with its engine settings, so that
    // the next getInstance reads the store afresh (tests restarting the program's
    // objects). An instance created by its owner stays its owner's.
    static void destroyInstance();

    // The folder that stands for the program's own directory (fonts/, osmarender/);
    // empty means the directory of the running executable. Tests run from another
    // folder than the program and point it at the build tree.
    static void setApplicationDirOverride(const QString& directory);
    static QString applicationDir();

    // The path with "/" at its end unless it already ends with "/" or "\".
    static QString checkPathEndsWithSeparator(const QString& path);

    // The engine settings in use: those of the instance in use while there is one.
    static MapCore::MapSettings* engineSettings();

    // Reads the store and becomes the instance in use, its engine settings with it.
    CGlobalSettings();
    // Ends the engine settings with it; the instance in use is then none.
    ~CGlobalSettings();
    CGlobalSettings(const CGlobalSettings&) = delete;
    CGlobalSettings& operator=(const CGlobalSettings&) = delete;

    void loadSettings();
    void saveSettings();

    // What the program stores under each key it reads; the settings file is checked
    // against this before QSettings reads it.
    static const SettingsFileCheck::KeyKinds& storedKinds();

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

    // Entries of each recent list (maps, themes, tracks), most recent first: the program
    // keeps no more, and a list loads cut to it, since each entry is a menu action.
    static constexpr int MAX_RECENT_FILES = 11;
    // Track files "loadedTracks" reopens at start, each named once. A person keeps a
    // handful of tracks open; each entry is a file read, and compared with the others,
    // before the window can be used, so a longer list loads cut to its first ones.
    static constexpr int MAX_REMEMBERED_TRACKS = 100;

private:
    std::unique_ptr<MapCore::MapSettings> m_engineSettings;
};
