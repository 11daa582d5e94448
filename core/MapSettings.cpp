#include "core/MapSettings.h"

#include "core/Tile.h"

#include <QDir>
#include <QStandardPaths>

#include <atomic>
#include <mutex>

namespace MapCore {

namespace {

// The instance in use. A plain pointer, which the end of the process does not destroy:
// an instance ending then may still clear it.
std::atomic<MapSettings*> s_current{nullptr};

// The instance made on first use when nobody made one current.
std::mutex s_ownInstanceMutex;
std::unique_ptr<MapSettings> s_ownInstance;

} // namespace

MapSettings* MapSettings::getInstance()
{
    if (MapSettings* current = s_current.load(std::memory_order_acquire)) {
        return current;
    }
    const std::lock_guard<std::mutex> lock(s_ownInstanceMutex);
    if (!s_ownInstance) {
        s_ownInstance = std::make_unique<MapSettings>();
    }
    // Also when an owner's instance ended while this one was already there.
    MapSettings* expected = nullptr;
    s_current.compare_exchange_strong(expected, s_ownInstance.get(), std::memory_order_acq_rel);
    return s_current.load(std::memory_order_acquire);
}

void MapSettings::destroyInstance()
{
    std::unique_ptr<MapSettings> ending;
    {
        const std::lock_guard<std::mutex> lock(s_ownInstanceMutex);
        ending = std::move(s_ownInstance);
    }
}

MapSettings::MapSettings()
{
    loadDefaultSettings();
}

MapSettings::~MapSettings()
{
    MapSettings* self = this;
    s_current.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

void MapSettings::makeCurrent()
{
    s_current.store(this, std::memory_order_release);
}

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
