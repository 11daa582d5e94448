#pragma once

#include "core/MapSettings.h"

namespace MapRenderThemeTest {

// Sets the display and DP scale factors for one test and restores fresh defaults after.
class ScopedMapSettings {
public:
    explicit ScopedMapSettings(float scaleFactor = 1.0f, float dpScaleFactor = 1.0f)
    {
        MapCore::MapSettings::destroyInstance();
        MapCore::MapSettings::setScaleFactor(scaleFactor);
        MapCore::MapSettings::getInstance()->dpScaleFactor = dpScaleFactor;
    }
    ~ScopedMapSettings() { MapCore::MapSettings::destroyInstance(); }
    ScopedMapSettings(const ScopedMapSettings&) = delete;
    ScopedMapSettings& operator=(const ScopedMapSettings&) = delete;
};

} // namespace MapRenderThemeTest
