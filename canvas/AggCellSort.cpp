#include "canvas/AggCellSort.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// Below this many cells a row is sorted in place: the passes' tables cost more.
constexpr unsigned kRadixMinimum = 64;
constexpr unsigned kDigitBits = 8;
constexpr unsigned kDigits = 1u << kDigitBits;

void insertionSort(agg::cell_aa** cells, unsigned count)
{
    for (unsigned i = 1; i < count; ++i) {
        agg::cell_aa* const cell = cells[i];
        unsigned j = i;
        for (; j > 0 && cells[j - 1]->x > cell->x; --j) {
            cells[j] = cells[j - 1];
        }
        cells[j] = cell;
    }
}

} // namespace

namespace agg {

template <> void qsort_cells<cell_aa>(cell_aa** start, unsigned num)
{
    if (num < kRadixMinimum) {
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
    const auto offset = static_cast<uint32_t>(lowest);
    // Least significant digit first: each pass keeps the order of the one before.
    Keyed* from = keyed.data();
    Keyed* to = scratch.data();
    for (unsigned shift = 0; shift < 32 && (range >> shift) != 0; shift += kDigitBits) {
        unsigned counts[kDigits] = {};
        for (unsigned i = 0; i < num; ++i) {
            ++counts[((from[i].key - offset) >> shift) & (kDigits - 1)];
        }
        unsigned position = 0;
        for (unsigned& count : counts) {
            const unsigned n = count;
            count = position;
            position += n;
        }
        for (unsigned i = 0; i < num; ++i) {
            to[counts[((from[i].key - offset) >> shift) & (kDigits - 1)]++] = from[i];
        }
        std::swap(from, to);
    }
    for (unsigned i = 0; i < num; ++i) {
        start[i] = from[i].cell;
    }
}

} // namespace agg
