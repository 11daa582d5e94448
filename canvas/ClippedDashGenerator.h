#pragma once

#include <agg_basics.h>
#include <agg_vertex_sequence.h>

#include <cstdint>

// The dashes of a path as AGG's dash generator (agg::vcgen_dash) makes them, but only
// where they can reach a rectangle. Each segment is cut to the part inside the
// rectangle; the pattern's phase is carried over the rest in one step, not dash by
// dash. A line tens of thousands of pixels long of which a tile shows a few hundred
// costs the dashes of those few hundred pixels.
//
// Within the rectangle the output is vcgen_dash's: every dash its own sub-path, a move
// to where it starts, a line to every vertex it passes and to where it ends, each
// sub-path of the input dashed from the dash start. A dash that leaves the rectangle
// ends where it leaves, one that comes in starts where it comes in, so the rectangle
// must reach as far beyond the picture as the stroke reaches from its line.
//
// A vertex generator for agg::conv_adaptor_vcgen, which collects each sub-path of its
// source (remove_all, add_vertex) and then reads the dashes (rewind, vertex).
class ClippedDashGenerator {
public:
    ClippedDashGenerator();

    // The same pattern as vcgen_dash's: at most 16 pairs, each dash followed by its gap.
    // A pattern that cannot advance along a line (a negative or non-finite length, or
    // a total of zero) makes no dashes.
    void removeAllDashes();
    void addDash(double dashLength, double gapLength);
    // As vcgen_dash's dash start: where in the pattern each sub-path begins; a negative
    // value begins only the first one there, and each further sub-path carries on.
    void dashStart(double start);

    // The rectangle in the path's coordinates. An empty or non-finite one shows nothing,
    // as does the generator before it is given one.
    void clipBox(double x1, double y1, double x2, double y2);

    // The part [t0, t1] of the segment (x1, y1)-(x2, y2), as fractions of its length, that
    // lies in the box (Liang-Barsky); false when none does.
    static bool segmentInBox(double x1, double y1, double x2, double y2, double boxX1, double boxY1, double boxX2,
                             double boxY2, double& t0, double& t1);

    // Dashes started (drawn in whole or in part) since the last reset.
    std::uint64_t dashCount() const { return m_dashCount; }
    void resetDashCount() { m_dashCount = 0; }

    // Vertex generator interface
    void remove_all();
    // remove_all, and the storage of the longest path seen given back.
    void releaseStorage();
    void add_vertex(double x, double y, unsigned cmd);
    void rewind(unsigned pathId);
    unsigned vertex(double* x, double* y);

    ClippedDashGenerator(const ClippedDashGenerator&) = delete;
    ClippedDashGenerator& operator=(const ClippedDashGenerator&) = delete;

private:
    enum Status { Initial, Ready, Polyline, Stop };
    // Where the walk along the current segment stands: before its visible part, within
    // it, or past it.
    enum Stretch { Before, Within, After };

    static constexpr unsigned kMaxDashes = 32;

    bool patternAdvances() const;
    void calcDashStart(double start);
    void advance(double length);
    void beginSegment();
    void nextSegment();

    double m_dashes[kMaxDashes];
    unsigned m_numDashes;
    double m_totalDashLength;
    double m_dashStart;
    double m_currDashStart;
    unsigned m_currDash;

    double m_clipX1;
    double m_clipY1;
    double m_clipX2;
    double m_clipY2;

    agg::vertex_sequence<agg::vertex_dist, 6> m_srcVertices;
    unsigned m_closed;
    Status m_status;
    unsigned m_srcVertex;
    const agg::vertex_dist* m_v1;
    const agg::vertex_dist* m_v2;

    // The visible part of the current segment, from where it enters the rectangle to
    // where it leaves it, and how much of the segment lies before and after it.
    Stretch m_stretch;
    bool m_visible;
    bool m_leavesEarly;
    double m_entryX;
    double m_entryY;
    double m_exitX;
    double m_exitY;
    double m_visibleLength;
    double m_hiddenBefore;
    double m_hiddenAfter;
    // Length from the current position to the end of the visible part.
    double m_rest;
    // Whether a dash is being drawn: its start has been emitted.
    bool m_inDash;

    std::uint64_t m_dashCount;
};
