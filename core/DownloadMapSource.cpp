/*
 * Builds tile server descriptions. The constructor copies its arguments into the public fields,
 * and createBuiltInSources returns fresh objects for the fixed sources. isAcceptedUrl screens a
 * URL template by its scheme and by whether a host follows.
 */
#include "core/DownloadMapSource.h"

#include <cctype>

namespace MapGenerator {

DownloadMapSource::DownloadMapSource(const std::string& sourceName, const std::string& sourceUrl, int minimumZoom,
                                     int maximumZoom, const std::string& agent, const std::string& format,
                                     const std::string& attribution, bool downloadFlag, int64_t rowId)
    : id(rowId), url(sourceUrl), name(sourceName), minZoom(minimumZoom), maxZoom(maximumZoom), userAgent(agent),
      imageFormat(format), copyright(attribution), download(downloadFlag)
{
}

std::vector<std::shared_ptr<DownloadMapSource>> DownloadMapSource::createBuiltInSources()
{
    const std::string agent = "Mozilla Firefox";
    const std::string osm = "(C) OpenStreetMap contributors";
    const std::string mapQuest = "Tiles Courtesy of MapQuest";
    // Each built-in entry has id -1, since none comes from the track database. Two allow zoom 0 to
    // 22 with "png" and download off; two allow 0 to 18 with "jpg" and download on.
    return {
        std::make_shared<DownloadMapSource>("OpenStreetMap", "https://tile.openstreetmap.org/%z/%x/%y.png", 0, 22,
                                            agent, "png", osm, false, -1),
        std::make_shared<DownloadMapSource>("OpenCycleMap", "https://a.tile.opencyclemap.org/cycle/%z/%x/%y.png", 0,
                                            22, agent, "png", osm, false, -1),
        std::make_shared<DownloadMapSource>("MapQuest-OSM", "https://otile1.mqcdn.com/tiles/1.0.0/map/%z/%x/%y.jpg", 0,
                                            18, agent, "jpg", mapQuest, true, -1),
        std::make_shared<DownloadMapSource>("MapQuest Open Aerial",
                                            "https://otile1.mqcdn.com/tiles/1.0.0/sat/%z/%x/%y.jpg", 0, 18, agent, "jpg",
                                            mapQuest, true, -1),
    };
}

bool DownloadMapSource::isAcceptedUrl(const std::string& url)
{
    std::string scheme;
    for (char c : url) {
        if (c == ':') {
            break;
        }
        scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (scheme.size() == url.size()) {
        return false; // no scheme at all
    }
    const std::string rest = url.substr(scheme.size());
    // A host must follow: "http:foo" or "http:///x" names no server.
    if (rest.size() <= 3 || rest.compare(0, 3, "://") != 0 || rest[3] == '/') {
        return false;
    }
    // Any other scheme, such as ftp, fails here even when a host follows.
    return scheme == "http" || scheme == "https";
}

} // namespace MapGenerator
