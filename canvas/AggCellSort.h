#pragma once

// Include this instead of <agg_rasterizer_scanline_aa.h>: every file that rasterises must
// see the declaration below before its first use of a rasteriser.
#include <agg_rasterizer_cells_aa.h>
#include <agg_rasterizer_scanline_aa.h>

namespace AggCellSort {

// Rows of up to this many cells (the rows of most thin strokes) are sorted in place: on
// rows this short the counting passes of the digit sort cost more than they save.
constexpr unsigned IN_PLACE_MAXIMUM = 24;

} // namespace AggCellSort

namespace agg {

// The rasteriser orders the cells of each pixel row by x before it sweeps the row. Its
// own quicksort takes a third of the time of a long track drawn as one stroke, whose rows
// hold thousands of cells; this sort gives the same order by x in a few passes over the
// row. (Cells of one x are summed up, so their order among themselves changes nothing.)
template <> void qsort_cells<cell_aa>(cell_aa** start, unsigned num);

} // namespace agg
