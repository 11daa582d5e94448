#pragma once

#include "mapreader/FileOpenResult.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace MapReader {

class MapFileInfo;
class MapFileInfoBuilder;
class OptionalFields;
class ReadBuffer;
class SubFileParameter;

// Reads and checks the header of a map file and knows which sub-file serves which
// zoom level.
class MapFileHeader {
public:
    static constexpr uint8_t BASE_ZOOM_LEVEL_MAX = 20;
    static constexpr uint8_t ZOOM_LEVEL_MAX = 22;
    static constexpr int64_t SUB_FILE_START_ADDRESS_MIN = 70;
    static constexpr int32_t SIGNATURE_LENGTH_INDEX = 16;

    // The buffer must be fresh and the file at offset 0; `fileSize` is the real size.
    // Stops at the first field that fails and reports it.
    std::shared_ptr<FileOpenResult> readHeader(ReadBuffer& buffer, int64_t fileSize);

    std::shared_ptr<FileOpenResult> readSubFileParameters(ReadBuffer& buffer, int64_t fileSize,
                                                          MapFileInfoBuilder& builder);
    void updateZoomLevelInformation(const SubFileParameter& subFileParameter);

    const std::shared_ptr<MapFileInfo>& getMapFileInfo() const { return mapFileInfo; }
    // The sub-file that serves a zoom level, or null.
    std::shared_ptr<SubFileParameter> getSubFileParameter(int zoomLevel) const;
    // The zoom level clamped to the levels served by the file.
    uint8_t getQueryZoomLevel(uint8_t zoomLevel) const;

    std::shared_ptr<MapFileInfo> mapFileInfo;
    // What the flag byte announced, kept to tell a stored start position of (0, 0)
    // from none; null until the header has been read.
    std::shared_ptr<OptionalFields> optionalFields;
    std::vector<std::shared_ptr<SubFileParameter>> subFileParameters;
    uint8_t zoomLevelMaximum = 0;
    uint8_t zoomLevelMinimum = 0;
};

} // namespace MapReader
