/*
 * Makes keys for index blocks. Each key's hash is computed once, at construction, from the
 * sub-file's stored hash and the block number. Keys are ordered for the cache by that hash, then
 * by sub-file address, then by block number, so equality and ordering agree.
 */
#include "mapreader/IndexCacheEntryKey.h"

#include "core/Tile.h"
#include "mapreader/SubFileParameter.h"

#include <functional>

namespace MapReader {

namespace {

int32_t hashOf(const SubFileParameter* subFileParameter, int64_t indexBlockNumber)
{
    uint32_t result = 7;
    // Unsigned 32-bit arithmetic makes overflow wrap in a defined way; a null sub-file adds 0.
    result = 31u * result + static_cast<uint32_t>(subFileParameter ? subFileParameter->hashCodeValue : 0);
    result = 31u * result + static_cast<uint32_t>(MapCore::Tile::fold(indexBlockNumber));
    return static_cast<int32_t>(result);
}

} // namespace

IndexCacheEntryKey::IndexCacheEntryKey(const std::shared_ptr<SubFileParameter>& subFile, int64_t blockNumber)
    : hashCodeValue(hashOf(subFile.get(), blockNumber)), indexBlockNumber(blockNumber), subFileParameter(subFile)
{
}

bool IndexCacheEntryKey::operator==(const IndexCacheEntryKey& other) const
{
    // Sub-files are compared by address, not by content.
    return this == &other
        || (subFileParameter.get() == other.subFileParameter.get() && indexBlockNumber == other.indexBlockNumber);
}

bool IndexCacheEntryKey::s_IndexCacheEntryKeyComparator::operator()(const IndexCacheEntryKey& a,
                                                                    const IndexCacheEntryKey& b) const
{
    if (a.hashCodeValue != b.hashCodeValue) {
        return a.hashCodeValue < b.hashCodeValue;
    }
    if (a.subFileParameter.get() != b.subFileParameter.get()) {
        // std::less gives a total order over pointers, which a plain < on unrelated pointers does
        // not guarantee.
        return std::less<const SubFileParameter*>()(a.subFileParameter.get(), b.subFileParameter.get());
    }
    return a.indexBlockNumber < b.indexBlockNumber;
}

} // namespace MapReader
