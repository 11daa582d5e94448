// The rasteriser's rows of cells come out ordered by x, whatever their length, range and
// repeats; a row keeps exactly its cells.
#include "canvas/AggCellSort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// One test row: a label for failure messages, how many cells it has, and the inclusive range its x
// values are drawn from.
struct Row {
    const char* what;
    unsigned count;
    int lowest;
    int highest;
};

TEST(AggCellSort, RowsComeOutOrderedByXWithEveryCellKept)
{
    const std::vector<Row> rows = {
        {"empty", 0, 0, 0},
        {"one cell", 1, 5, 5},
        {"a thin stroke's row", 6, 100, 104},
        {"as many as are sorted in place", AggCellSort::IN_PLACE_MAXIMUM, -20, 20},
        {"one more, the shortest row sorted by digits", AggCellSort::IN_PLACE_MAXIMUM + 1, -20, 20},
        {"all on one x", 500, 7, 7},
        {"one digit of range", 300, 1000, 1200},
        {"two digits", 2000, -900, 1900},
        {"a long track's row, many repeats", 20000, 0, 1919},
        {"the rasteriser's whole coordinate range", 5000, -(1 << 23), 1 << 23},
    };
    // A fixed seed gives the same x values and shuffles on every run, so a failure repeats.
    std::mt19937 random(7u);
    for (const Row& row : rows) {
        std::uniform_int_distribution<int> x(row.lowest, row.highest);
        std::vector<agg::cell_aa> cells(row.count);
        for (unsigned i = 0; i < row.count; ++i) {
            cells[i].x = x(random);
            cells[i].y = 3;
            cells[i].cover = static_cast<int>(i); // tells the cells apart
            cells[i].area = 0;
        }
        std::vector<agg::cell_aa*> pointers;
        for (agg::cell_aa& cell : cells)
            pointers.push_back(&cell);
        // Shuffling puts the pointers out of address order as well as out of x order before the
        // sort sees them.
        std::shuffle(pointers.begin(), pointers.end(), random);
        // The sort reorders the pointer array; the checks below read each cell through it.
        agg::qsort_cells(pointers.data(), row.count);

        EXPECT_TRUE(std::is_sorted(pointers.begin(), pointers.end(),
                                   [](const agg::cell_aa* a, const agg::cell_aa* b) { return a->x < b->x; }))
            << row.what;
        // Each cover is its cell's index, so the sorted covers must be exactly 0 to count-1, each
        // once; a lost or duplicated cell breaks that.
        std::vector<int> kept;
        for (const agg::cell_aa* cell : pointers)
            kept.push_back(cell->cover);
        std::sort(kept.begin(), kept.end());
        for (unsigned i = 0; i < row.count; ++i)
            ASSERT_EQ(kept[i], static_cast<int>(i)) << row.what;
    }
}

} // namespace
