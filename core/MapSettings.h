#pragma once

#include "core/MapPosition.h"

#include <memory>
#include <string>

namespace MapCore {

// The engine's copy of the user's settings, one per process. Filled on the GUI thread
// before the engine threads start; the engine only reads it afterwards.
class MapSettings {
public:
    static MapSettings* getInstance();
    // Destroys the instance; a later getInstance creates a fresh one with the defaults.
    static void destroyInstance();

    ~MapSettings();
    MapSettings(const MapSettings&) = delete;
    MapSettings& operator=(const MapSettings&) = delete;

    void loadDefaultSettings();

    static float getTileSizeScaled();
    static float getScaleFactor();
    static float getDPScaleFactor();
    static float getUserScaleFactor();
    static void setScaleFactor(float factor);

    int diskCacheCapacity = 200;
    int memoryCacheCapacity = 100;
    float textScale = 1.0f;
    std::string fontsDir;
    std::string tileCacheDir;
    std::string defaultThemeFile;
    std::string defaultThemeDir;
    std::string themeFile;
    std::string themeDir;
    std::string userAgent;
    bool USE_UNIFONT = false;
    bool persistentMapCache = false;
    bool useMetricUnits = true;
    bool scaleSymbols = true;
    std::shared_ptr<MapPosition> startMapPosition;
    float scaleFactor = 1.0f;
    float tileSizeScaled = 256.0f;
    float dpScaleFactor = 1.0f;

private:
    MapSettings();
    static std::unique_ptr<MapSettings> m_Settings;
};

} // namespace MapCore
