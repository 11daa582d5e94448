/*
 * Reads the 5-byte index entries of a sub-file's blocks, fetching the 640-byte index block that
 * holds each entry from an LRU cache or from the file. A copy of the last block used, kept with
 * its sub-file and number, answers most lookups before any key is built. destroy empties both that
 * copy and the cache.
 */
#include "mapreader/IndexCache.h"

#include "mapreader/SubFileParameter.h"

#include <algorithm>
#include <utility>

namespace MapReader {

IndexCache::IndexCache(std::shared_ptr<TesselinFileInterface> file, std::shared_ptr<Cache> cache)
    : m_cache(std::move(cache)), m_file(std::move(file))
{
    // A null cache is replaced by a private one of CAPACITY blocks.
    if (!m_cache) {
        m_cache = std::make_shared<Cache>(CAPACITY);
    }
}

int64_t IndexCache::getIndexEntry(const std::shared_ptr<SubFileParameter>& subFileParameter, int64_t blockNumber)
{
    if (!subFileParameter || blockNumber < 0 || blockNumber >= subFileParameter->numberOfBlocks) {
        return 0;
    }
    // For example, block 300 lies in index block 2 at entry 44, which is bytes 220 to 224 of it.
    const int64_t indexBlockNumber = blockNumber / INDEX_ENTRIES_PER_BLOCK;
    if (subFileParameter.get() != m_lastSubFile.get() || indexBlockNumber != m_lastIndexBlockNumber) {
        const IndexCacheEntryKey key(subFileParameter, indexBlockNumber);
        const std::vector<uint8_t>* cached = m_cache->get(key);
        if (cached == nullptr) {
            const int64_t position = subFileParameter->indexStartAddress + indexBlockNumber * SIZE_OF_INDEX_BLOCK;
            // The last index block of a sub-file is shorter.
            const int64_t size =
                std::min<int64_t>(SIZE_OF_INDEX_BLOCK, subFileParameter->indexEndAddress - position);
            // A negative size, when the position lies past the index end, gives an empty block
            // whose lookups return 0.
            std::vector<uint8_t> data(static_cast<size_t>(std::max<int64_t>(size, 0)), 0);
            if (m_file && !data.empty() && m_file->setFilePosition(position)) {
                // A short read leaves the rest 0, which the query rejects as a block
                // pointer.
                m_file->readData(data.data(), static_cast<long>(data.size()), -1);
            }
            // A block read in full or in part is cached either way, so it is not read again while
            // the cache keeps it.
            m_cache->put(key, data);
            m_lastIndexBlock = std::move(data);
        } else {
            // Copied out, so the last block stays usable whatever the cache drops later.
            m_lastIndexBlock = *cached;
        }
        m_lastSubFile = subFileParameter;
        m_lastIndexBlockNumber = indexBlockNumber;
    }
    const std::vector<uint8_t>* indexBlock = &m_lastIndexBlock;

    const size_t offset = static_cast<size_t>(blockNumber % INDEX_ENTRIES_PER_BLOCK) * 5;
    // Guards the shorter last block of a sub-file.
    if (offset + 5 > indexBlock->size()) {
        return 0;
    }
    const uint8_t* p = indexBlock->data() + offset;
    // Big-endian: the first byte holds bits 32 to 39.
    return (static_cast<int64_t>(p[0]) << 32) | (static_cast<int64_t>(p[1]) << 24) | (static_cast<int64_t>(p[2]) << 16)
        | (static_cast<int64_t>(p[3]) << 8) | p[4];
}

void IndexCache::destroy()
{
    // Releasing the reference stops it from keeping that sub-file alive.
    m_lastSubFile.reset();
    m_lastIndexBlockNumber = -1;
    m_lastIndexBlock.clear();
    if (m_cache) {
        m_cache->clear();
    }
}

} // namespace MapReader
