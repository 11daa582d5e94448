#pragma once

#include "core/LRUCache.h"
#include "core/TesselinFileInterface.h"
#include "mapreader/IndexCacheEntryKey.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace MapReader {

class SubFileParameter;

// The last index blocks read from a map file, so neighbouring tiles cost no index reads.
class IndexCache {
public:
    // One index block: 128 entries of 5 bytes.
    static constexpr int32_t SIZE_OF_INDEX_BLOCK = 640;
    static constexpr int32_t INDEX_ENTRIES_PER_BLOCK = 128;
    static constexpr int32_t CAPACITY = 64;

    using Cache = MapCore::LRUCache<IndexCacheEntryKey, std::vector<uint8_t>,
                                    IndexCacheEntryKey::s_IndexCacheEntryKeyComparator>;

    IndexCache(std::shared_ptr<TesselinFileInterface> file, std::shared_ptr<Cache> cache);

    // The 40-bit index entry of a block (bit 39 the water flag, the low 39 bits the
    // block's offset in the sub-file), or 0 for a block number outside the grid.
    // Bytes that the file does not deliver read as 0.
    int64_t getIndexEntry(const std::shared_ptr<SubFileParameter>& subFileParameter, int64_t blockNumber);

    void destroy();

    const std::shared_ptr<Cache>& getCache() const { return m_cache; }

private:
    // A copy of the index block used last: neighbouring blocks share it, and most
    // lookups end here without building a key. The sub-file is held so that its
    // address cannot be reused by another while it is compared.
    std::shared_ptr<SubFileParameter> m_lastSubFile;
    int64_t m_lastIndexBlockNumber = -1;
    std::vector<uint8_t> m_lastIndexBlock;

    std::shared_ptr<Cache> m_cache;
    std::shared_ptr<TesselinFileInterface> m_file;
};

} // namespace MapReader
