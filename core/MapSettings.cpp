#include "core/MapSettings.h"

#include "core/Tile.h"

#include <QDir>
#include <QStandardPaths>

namespace MapCore {

std::unique_ptr<MapSettings> MapSettings::m_Settings;

MapSettings* MapSettings::getInstance()
{
    if (!m_Settings) {
        m_Settings.reset(new MapSettings());
    }
    return m_Settings.get();
}

void MapSettings::destroyInstance()
{
    m_Settings.reset();
}

MapSettings::MapSettings()
{
    loadDefaultSettings();
}

MapSettings::~MapSettings() = default;

static std::string defaultTileCacheDir()
{
    // The application settings replace this with the user's chosen cache directory.
    QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (dir.isEmpty()) {
        dir = QDir::tempPath();
    }
    return (dir + QStringLiteral("/Tesselin/tiles/")).toStdString();
}

void MapSettings::loadDefaultSettings()
{
    diskCacheCapacity = 200;
    memoryCacheCapacity = 100;
    textScale = 1.0f;
    tileCacheDir = defaultTileCacheDir();
    userAgent = "Mozilla Firefox";
    USE_UNIFONT = false;
    persistentMapCache = false;
    useMetricUnits = true;
    scaleSymbols = true;
    scaleFactor = 1.0f;
    tileSizeScaled = static_cast<float>(Tile::TILE_SIZE);
    dpScaleFactor = 1.0f;
}

float MapSettings::getTileSizeScaled()
{
    return getInstance()->tileSizeScaled;
}

float MapSettings::getScaleFactor()
{
    return getInstance()->scaleFactor;
}

float MapSettings::getDPScaleFactor()
{
    return getInstance()->dpScaleFactor;
}

float MapSettings::getUserScaleFactor()
{
    return 1.0f;
}

void MapSettings::setScaleFactor(float factor)
{
    MapSettings* settings = getInstance();
    settings->scaleFactor = factor;
    settings->tileSizeScaled = static_cast<float>(Tile::TILE_SIZE) * factor;
}

} // namespace MapCore
