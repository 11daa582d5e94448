/*
 * Gives tile jobs an identity: a 32-bit hash mixed from the debug settings, job parameters, map
 * source and tile once at construction, and a full content comparison for when hashes tie.
 * Equality and ordering both test the stored hash first and only then walk compareContent, which
 * checks tile, source string, parameters and debug flags in that fixed order, so == and < agree.
 * The Key functors lift both to shared pointers for ordered and hashed containers. The priority
 * comparator orders the job queue by the one field that changes.
 */
#include "renderer/MapGeneratorJob.h"

#include <cmath>

namespace MapGenerator {

namespace {

// Three-way result built from operator< alone: -1, 0 or 1, so bools, integers and floats all fit;
// for bools false sorts before true.
template <typename T>
int compareValues(const T& a, const T& b)
{
    if (a < b) {
        return -1;
    }
    return b < a ? 1 : 0;
}

// NaN after every number and equal to itself, so that the order stays strict.
int compareScales(float a, float b)
{
    const bool nanA = std::isnan(a);
    const bool nanB = std::isnan(b);
    if (nanA || nanB) {
        return compareValues(nanA, nanB);
    }
    return compareValues(a, b);
}

int compareTiles(const std::shared_ptr<MapCore::Tile>& a, const std::shared_ptr<MapCore::Tile>& b)
{
    // A null pointer sorts before a non-null one and equals another null, because
    // compareValues(false, true) is -1; each helper below repeats this pattern.
    if (!a || !b) {
        return compareValues(static_cast<bool>(a), static_cast<bool>(b));
    }
    // Zoom, then x, then y, returning at the first key that differs: (z 10, x 3, y 9) comes before
    // (z 10, x 4, y 0).
    if (int c = compareValues(a->zoomLevel, b->zoomLevel)) {
        return c;
    }
    if (int c = compareValues(a->tileX, b->tileX)) {
        return c;
    }
    return compareValues(a->tileY, b->tileY);
}

// Theme file and version, as the theme itself compares them.
int compareThemes(const std::shared_ptr<MapRenderTheme::XmlRenderTheme>& a,
                  const std::shared_ptr<MapRenderTheme::XmlRenderTheme>& b)
{
    if (!a || !b) {
        return compareValues(static_cast<bool>(a), static_cast<bool>(b));
    }
    // std::string::compare may return any negative or positive number; it is squeezed to -1 or 1
    // to keep the three-way contract.
    if (int c = a->path.compare(b->path)) {
        return c < 0 ? -1 : 1;
    }
    return compareValues(a->lastModified, b->lastModified);
}

int compareParameters(const std::shared_ptr<JobParameters>& a, const std::shared_ptr<JobParameters>& b)
{
    if (!a || !b) {
        return compareValues(static_cast<bool>(a), static_cast<bool>(b));
    }
    if (int c = compareThemes(a->theme, b->theme)) {
        return c;
    }
    // The text scale goes through compareScales, so even a NaN scale leaves the order strict.
    return compareScales(a->textScale, b->textScale);
}

int compareDebug(const std::shared_ptr<DebugSettings>& a, const std::shared_ptr<DebugSettings>& b)
{
    if (!a || !b) {
        return compareValues(static_cast<bool>(a), static_cast<bool>(b));
    }
    if (int c = compareValues(a->drawTileCoordinates, b->drawTileCoordinates)) {
        return c;
    }
    if (int c = compareValues(a->drawTileFrames, b->drawTileFrames)) {
        return c;
    }
    return compareValues(a->highlightWaterTiles, b->highlightWaterTiles);
}

} // namespace

MapGeneratorJob::MapGeneratorJob(const std::shared_ptr<MapCore::Tile>& jobTile, const std::string& source,
                                 const std::shared_ptr<JobParameters>& parameters,
                                 const std::shared_ptr<DebugSettings>& debug)
    : debugSettings(debug), jobParameters(parameters), tile(jobTile),
      hashCodeValue(calculateHashCode(debug.get(), parameters.get(), source, jobTile.get())), mapFile(source)
{
}

// A polynomial hash with multiplier 31, starting from 1, over four parts; a null part adds 0. With
// every pointer null and an empty map file, the result is 31 to the fourth power, 923521.
int32_t MapGeneratorJob::calculateHashCode(const DebugSettings* debugSettings, const JobParameters* jobParameters,
                                           const std::string& mapFile, const MapCore::Tile* tile)
{
    // Wrapping 32-bit arithmetic, done unsigned to stay defined.
    uint32_t nameHash = 0;
    for (const char c : mapFile) {
        // Each char is sign-extended before it is added, so a byte above 127 adds a wrapped
        // negative value: byte 0xE9 becomes -23, which is added as 4294967273.
        nameHash = 31u * nameHash + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
    }
    uint32_t h = 1;
    h = 31u * h + (debugSettings ? static_cast<uint32_t>(debugSettings->hashCode) : 0u);
    h = 31u * h + (jobParameters ? static_cast<uint32_t>(jobParameters->hashCodeValue) : 0u);
    h = 31u * h + nameHash;
    h = 31u * h + (tile ? static_cast<uint32_t>(tile->hashCodeValue) : 0u);
    // Turning the wrapped uint32_t back into int32_t is modular from C++20 and
    // implementation-defined before it.
    return static_cast<int32_t>(h);
}

int MapGeneratorJob::compareContent(const MapGeneratorJob& other) const
{
    if (this == &other) {
        return 0;
    }
    // The keys are checked cheapest and most distinguishing first: tile, then the source text,
    // then theme and scale, then debug flags.
    if (int c = compareTiles(tile, other.tile)) {
        return c;
    }
    if (int c = mapFile.compare(other.mapFile)) {
        return c < 0 ? -1 : 1;
    }
    if (int c = compareParameters(jobParameters, other.jobParameters)) {
        return c;
    }
    return compareDebug(debugSettings, other.debugSettings);
}

bool MapGeneratorJob::operator==(const MapGeneratorJob& other) const
{
    // A differing hash decides at once; only when hashes match is the content walked.
    return hashCodeValue == other.hashCodeValue && compareContent(other) == 0;
}

bool MapGeneratorJob::operator<(const MapGeneratorJob& other) const
{
    // Jobs sort by hash value, so the order has no geographic meaning; content only breaks ties
    // between equal hashes.
    if (hashCodeValue != other.hashCodeValue) {
        return hashCodeValue < other.hashCodeValue;
    }
    return compareContent(other) < 0;
}

bool MapGeneratorJob::KeyLess::operator()(const std::shared_ptr<MapGeneratorJob>& a,
                                          const std::shared_ptr<MapGeneratorJob>& b) const
{
    // A null job precedes any job, and two nulls are not less than each other.
    if (!a || !b) {
        return !a && b;
    }
    return *a < *b;
}

bool MapGeneratorJob::KeyEqual::operator()(const std::shared_ptr<MapGeneratorJob>& a,
                                           const std::shared_ptr<MapGeneratorJob>& b) const
{
    // Two nulls are equal; a null and a job never are.
    if (!a || !b) {
        return !a && !b;
    }
    return *a == *b;
}

bool MapGeneratorJob::s_MapGeneratorJobPriorityComparator(const std::shared_ptr<MapGeneratorJob>& a,
                                                          const std::shared_ptr<MapGeneratorJob>& b)
{
    // In a std heap built with this comparator, the top is the smallest priority value: with
    // priorities 2.0 and 0.5 the top is 0.5. Null jobs sink below every real job.
    if (!a || !b) {
        return !a && b;
    }
    return a->priority > b->priority;
}

} // namespace MapGenerator
