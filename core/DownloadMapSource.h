#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace MapGenerator {

// An online raster tile server: a URL template with "%z", "%x" and "%y" and what is
// shown and stored about it.
class DownloadMapSource {
public:
    DownloadMapSource(const std::string& name, const std::string& url, int minZoom, int maxZoom,
                      const std::string& userAgent, const std::string& imageFormat, const std::string& copyright,
                      bool download, int64_t id);

    // The four sources that are always offered, in their display order, as new objects.
    static std::vector<std::shared_ptr<DownloadMapSource>> createBuiltInSources();
    // Whether a tile URL template may be used: only http and https are fetched.
    static bool isAcceptedUrl(const std::string& url);

    int64_t id;              // row in the track database; -1 when not stored there
    std::string url;         // template with "%z", "%x" and "%y"
    std::string name;
    int minZoom;
    int maxZoom;             // limits the map view's zoom
    std::string userAgent;
    std::string imageFormat; // "png", "jpg" or "auto"
    std::string copyright;   // attribution text
    bool download;
};

} // namespace MapGenerator
