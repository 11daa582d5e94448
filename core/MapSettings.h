#pragma once

#include "core/MapPosition.h"

#include <atomic>
#include <memory>
#include <string>

namespace MapCore {

// The engine's copy of the user's settings, one in use per process. Filled on the GUI
// thread before the engine threads start; the engine only reads it afterwards. The flags
// that the settings box changes while tile threads read them are atomic.
//
// The program's settings own the instance in use and end it before the process ends
// (see CGlobalSettings); code without them (the engine on its own) gets one made on first
// use. No instance is ever ended by the end of the process while another object that
// outlives it can still reach it.
class MapSettings {
public:
    // The instance in use: the one last made current, else one made on first use.
    static MapSettings* getInstance();
    // Ends the instance made on first use, so that a later getInstance starts from the
    // defaults. An instance that an owner made current stays its owner's.
    static void destroyInstance();

    // The defaults; in use only once made current.
    MapSettings();
    // An instance in use stops being in use.
    ~MapSettings();
    MapSettings(const MapSettings&) = delete;
    MapSettings& operator=(const MapSettings&) = delete;

    // getInstance returns this instance until it is destroyed or another one is made
    // current. The caller keeps ownership.
    void makeCurrent();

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
    // Read by every thread that draws text.
    std::atomic<bool> USE_UNIFONT{false};
    // Read by the tile threads before they write a tile to the disk cache.
    std::atomic<bool> persistentMapCache{false};
    bool useMetricUnits = true;
    bool scaleSymbols = true;
    std::shared_ptr<MapPosition> startMapPosition;
    float scaleFactor = 1.0f;
    float tileSizeScaled = 256.0f;
    float dpScaleFactor = 1.0f;
};

} // namespace MapCore
