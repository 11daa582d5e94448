#pragma once

#include "core/Tile.h"
#include "renderer/DebugSettings.h"
#include "renderer/JobParameters.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace MapGenerator {

// The request for one tile: which tile, from which map file or tile source, with which
// theme and text scale, and with which debug drawing. Shared between the view, the job
// queue, the workers and the tile caches; nothing but the priority changes after
// construction.
//
// The hash is only a first filter: tiles of one zoom level collide (x + 1, y against
// x, y + 31), and the text scale is lost for most themes. Jobs used as keys are
// therefore ordered by hash and then by their full content.
class MapGeneratorJob {
public:
    MapGeneratorJob(const std::shared_ptr<MapCore::Tile>& tile, const std::string& mapFile,
                    const std::shared_ptr<JobParameters>& jobParameters,
                    const std::shared_ptr<DebugSettings>& debugSettings);

    // Same tile, source, theme file and version, text scale and debug flags; missing
    // parts equal only missing parts.
    bool operator==(const MapGeneratorJob& other) const;
    bool operator!=(const MapGeneratorJob& other) const { return !(*this == other); }
    // A strict order consistent with ==: hash first, then the content.
    bool operator<(const MapGeneratorJob& other) const;

    // Orderings and hashing for containers keyed on shared jobs; an empty pointer comes
    // first and equals only another empty pointer.
    struct KeyLess {
        bool operator()(const std::shared_ptr<MapGeneratorJob>& a, const std::shared_ptr<MapGeneratorJob>& b) const;
    };
    struct KeyEqual {
        bool operator()(const std::shared_ptr<MapGeneratorJob>& a, const std::shared_ptr<MapGeneratorJob>& b) const;
    };
    struct KeyHash {
        std::size_t operator()(const std::shared_ptr<MapGeneratorJob>& job) const
        {
            return job ? static_cast<std::size_t>(static_cast<uint32_t>(job->hashCodeValue)) : 0u;
        }
    };

    // The job queue's heap order: true when a is less urgent than b (a larger priority).
    // An empty job counts as the least urgent of all.
    static bool s_MapGeneratorJobPriorityComparator(const std::shared_ptr<MapGeneratorJob>& a,
                                                    const std::shared_ptr<MapGeneratorJob>& b);

    const std::shared_ptr<DebugSettings> debugSettings;
    const std::shared_ptr<JobParameters> jobParameters;
    const std::shared_ptr<MapCore::Tile> tile;
    const int32_t hashCodeValue;
    // Path of the map file or tile database, or the URL template of an online source.
    const std::string mapFile;
    // Smaller is more urgent; written by the job queue under its lock.
    double priority = 0.0;

private:
    static int32_t calculateHashCode(const DebugSettings* debugSettings, const JobParameters* jobParameters,
                                     const std::string& mapFile, const MapCore::Tile* tile);
    int compareContent(const MapGeneratorJob& other) const;
};

} // namespace MapGenerator
