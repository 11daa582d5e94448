#include "canvas/AggCellSort.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

constexpr unsigned kMaximumDigitBits = 8;

void insertionSort(agg::cell_aa** cells, unsigned count)
{
    for (unsigned i = 1; i < count; ++i) {
        agg::cell_aa* const cell = cells[i];
        const int x = cell->x;
        unsigned j = i;
        for (; j > 0 && cells[j - 1]->x > x; --j) {
            cells[j] = cells[j - 1];
        }
        cells[j] = cell;
    }
}

unsigned bitWidth(uint32_t value)
{
    unsigned bits = 0;
    for (; value != 0; value >>= 1) {
        ++bits;
    }
    return bits;
}

} // namespace

namespace agg {

template <> void qsort_cells<cell_aa>(cell_aa** start, unsigned num)
{
    if (num <= AggCellSort::IN_PLACE_MAXIMUM) {
        insertionSort(start, num);
        return;
    }
    // The cells lie scattered in memory: each is looked at once, and its x sorted along
    // with it in two arrays that are read in order.
    struct Keyed {
        uint32_t key;
        cell_aa* cell;
    };
    thread_local std::vector<Keyed> keyed;
    thread_local std::vector<Keyed> scratch;
    if (keyed.size() < num) {
        keyed.resize(num);
        scratch.resize(num);
    }
    int lowest = start[0]->x;
    int highest = lowest;
    for (unsigned i = 0; i < num; ++i) {
        const int x = start[i]->x;
        lowest = std::min(lowest, x);
        highest = std::max(highest, x);
        keyed[i].key = static_cast<uint32_t>(x);
        keyed[i].cell = start[i];
    }
    const auto range = static_cast<uint32_t>(static_cast<int64_t>(highest) - lowest);
    if (range == 0) {
        return;
    }
    for (unsigned i = 0; i < num; ++i) {
        keyed[i].key -= static_cast<uint32_t>(lowest);
    }
    // Least significant digit first, each pass keeping the order of the one before; as
    // few and as small digits as the row's range of x allows.
    const unsigned bits = bitWidth(range);
    const unsigned passes = (bits + kMaximumDigitBits - 1) / kMaximumDigitBits;
    const unsigned digitBits = (bits + passes - 1) / passes;
    const unsigned buckets = 1u << digitBits;
    const uint32_t mask = buckets - 1;
    Keyed* from = keyed.data();
    Keyed* to = scratch.data();
    for (unsigned pass = 0, shift = 0; pass < passes; ++pass, shift += digitBits) {
        unsigned counts[1u << kMaximumDigitBits];
        std::fill_n(counts, buckets, 0u);
        for (unsigned i = 0; i < num; ++i) {
            ++counts[(from[i].key >> shift) & mask];
        }
        unsigned position = 0;
        for (unsigned b = 0; b < buckets; ++b) {
            const unsigned n = counts[b];
            counts[b] = position;
            position += n;
        }
        for (unsigned i = 0; i < num; ++i) {
            to[counts[(from[i].key >> shift) & mask]++] = from[i];
        }
        std::swap(from, to);
    }
    for (unsigned i = 0; i < num; ++i) {
        start[i] = from[i].cell;
    }
}

} // namespace agg
