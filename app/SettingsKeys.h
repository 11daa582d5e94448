#pragma once

#include "app/SettingsFileCheck.h"

#include <QString>

#include <vector>

// Every key of the settings store: its name as stored, what is stored under it and, where
// it is fixed, the value that stands for it while the store has none. Settings files of
// earlier runs are read by these names, so a name never changes.
class SettingsKeys {
public:
    using Kind = SettingsFileCheck::ValueKind;

    // A key whose default depends on the machine (a standard location, the built-in
    // online maps) or that has none.
    struct Name {
        const char* text;
        Kind kind;

        QString key() const { return QString::fromLatin1(text); }
    };

    // A key with a fixed default.
    template <typename T>
    struct Key : Name {
        T fallback;
    };

    static constexpr Key<bool> firstStart{{"firstStart", Kind::Number}, true};
    static constexpr Key<bool> checkForUpdatesOnStart{{"checkForUpdatesOnStart", Kind::Number}, false};
    // The platform's first cache location followed by "/maps/".
    static constexpr Name cacheDir{"cacheDir", Kind::Text};
    // The platform's first documents location.
    static constexpr Name lastMapDir{"lastMapDir", Kind::Text};
    static constexpr Name lastStyleDir{"lastStyleDir", Kind::Text};
    // The platform's first pictures location.
    static constexpr Name lastMapSaveDir{"lastMapSaveDir", Kind::Text};
    static constexpr Name lastTrackDir{"lastTrackDir", Kind::Text};
    // Empty, which stands for the platform's first documents location.
    static constexpr Key<const char*> lastMobileDatabaseFile{{"lastMobileDatabaseFile", Kind::Text}, ""};
    static constexpr Name recentMaps{"recentMaps", Kind::TextList};
    static constexpr Name recentStyles{"recentStyles", Kind::TextList};
    static constexpr Name recentTracks{"recentTracks", Kind::TextList};
    static constexpr Name onlineMaps{"onlineMaps", Kind::TextList};
    static constexpr Key<int> lastMapType{{"lastMapType", Kind::Number}, 3};
    // The first built-in online map.
    static constexpr Name lastOnlineMapUrl{"lastOnlineMapUrl", Kind::Text};
    static constexpr Key<const char*> onlineMapUserAgent{{"onlineMapUserAgent", Kind::Text}, "Mozilla Firefox"};
    static constexpr Key<const char*> lastSearchQuery{{"lastSearchQuery", Kind::Text}, ""};
    static constexpr Name windowState{"windowState", Kind::Bytes};
    static constexpr Key<bool> hideTrackDockWidget{{"hideTrackDockWidget", Kind::Number}, false};
    static constexpr Key<bool> hideSearchDockWidget{{"hideSearchDockWidget", Kind::Number}, false};
    static constexpr Key<bool> rememberMapPosition{{"rememberMapPosition", Kind::Number}, true};
    static constexpr Key<bool> rememberLoadedTracks{{"rememberLoadedTracks", Kind::Number}, true};
    static constexpr Name loadedTracks{"loadedTracks", Kind::TextList};
    // Colours as their QColor::rgba value, alpha in the high byte, then red, green, blue:
    // opaque blue and opaque red.
    static constexpr Key<unsigned int> trackColor{{"trackColor", Kind::Number}, 0xFF0000FFu};
    static constexpr Key<unsigned int> selectedTrackColor{{"selectedTrackColor", Kind::Number}, 0xFFFF0000u};
    static constexpr Key<float> trackWidth{{"trackWidth", Kind::Number}, 4.0f};
    static constexpr Key<bool> positionIsDefined{{"positionIsDefined", Kind::Number}, false};
    static constexpr Key<double> mapLatitude{{"mapLatitude", Kind::Number}, 0.0};
    static constexpr Key<double> mapLongitude{{"mapLongitude", Kind::Number}, 0.0};
    static constexpr Key<int> mapZoom{{"mapZoom", Kind::Number}, 0};
    static constexpr Key<bool> useUnifont{{"mapsettings/USE_UNIFONT", Kind::Number}, false};
    static constexpr Key<bool> persistentMapCache{{"mapsettings/persistentMapCache", Kind::Number}, true};
    static constexpr Key<bool> useMetricUnits{{"mapsettings/useMetricUnits", Kind::Number}, true};
    static constexpr Key<float> mapScaleFactor{{"mapsettings/mapScaleFactor", Kind::Number}, 1.0f};
    static constexpr Key<bool> routingLimitedAccess{{"routing_limitedAccess", Kind::Number}, false};
    static constexpr Key<bool> routingTollRoads{{"routing_tollRoads", Kind::Number}, false};
    static constexpr Key<bool> routingFerry{{"routing_ferry", Kind::Number}, false};
    static constexpr Key<bool> routingUnpaved{{"routing_unpaved", Kind::Number}, false};
    static constexpr Key<bool> routingSeasonalClosure{{"routing_seasonalClosure", Kind::Number}, false};
    static constexpr Key<bool> routingCountryCrossing{{"routing_countryCrossing", Kind::Number}, false};
    static constexpr Key<bool> routingOptimizedRoute{{"routing_optimizedRoute", Kind::Number}, false};
    static constexpr Key<float> routingCyclingFactor{{"routing_cyclingFactor", Kind::Number}, 1.0f};
    static constexpr Key<int> routingRouteTypeIdx{{"routing_routeTypeIdx", Kind::Number}, 0};
    static constexpr Key<int> routingGradeIdx{{"routing_gradeIdx", Kind::Number}, 0};

    // Online services: read, never written. Base addresses with their scheme, and the
    // access keys, already percent-encoded.
    static constexpr Key<const char*> placeSearchUrl{{"services/placeSearchUrl", Kind::Text},
                                                     "https://nominatim.openstreetmap.org"};
    static constexpr Key<const char*> elevationUrl{{"services/elevationUrl", Kind::Text},
                                                   "https://open.mapquestapi.com"};
    static constexpr Key<const char*> directionsUrl{{"services/directionsUrl", Kind::Text},
                                                    "https://open.mapquestapi.com"};
    static constexpr Key<const char*> updateSiteUrl{{"services/updateSiteUrl", Kind::Text},
                                                    "https://tesselin.example.org"};
    static constexpr Key<const char*> webMapUrl{{"services/webMapUrl", Kind::Text}, "https://www.openstreetmap.org"};
    static constexpr Key<const char*> elevationKey{{"services/elevationKey", Kind::Text}, ""};
    static constexpr Key<const char*> directionsKey{{"services/directionsKey", Kind::Text}, ""};

    // All of the above.
    static const std::vector<Name>& all();
};
