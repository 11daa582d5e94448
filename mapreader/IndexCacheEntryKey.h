#pragma once

#include <cstdint>
#include <memory>

namespace MapReader {

class SubFileParameter;

// Names one index block (128 entries) of one sub-file.
class IndexCacheEntryKey {
public:
    IndexCacheEntryKey(const std::shared_ptr<SubFileParameter>& subFileParameter, int64_t indexBlockNumber);

    // Same object, or same sub-file object and same index block.
    bool operator==(const IndexCacheEntryKey& other) const;
    bool operator!=(const IndexCacheEntryKey& other) const { return !(*this == other); }

    // Orders by hash first (cheap) and then by the full key, so two keys that only
    // share a hash stay two entries.
    struct s_IndexCacheEntryKeyComparator {
        bool operator()(const IndexCacheEntryKey& a, const IndexCacheEntryKey& b) const;
    };

    int32_t hashCodeValue;
    int64_t indexBlockNumber;
    std::shared_ptr<SubFileParameter> subFileParameter;
};

} // namespace MapReader
