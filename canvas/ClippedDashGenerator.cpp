/*
 * Dashes a path as AGG's dash generator does, but only inside a clip box, moving the pattern's
 * phase over the hidden parts of each segment in one step. add_vertex collects one sub-path as
 * vertex_dist entries, each holding the length to the next vertex; vertex then runs a state
 * machine from Initial through Ready and Polyline to Stop. beginSegment clips each segment with
 * segmentInBox and records where it enters and leaves the box and how much is hidden on either
 * side, and the Polyline state cuts the visible part at the pattern's boundaries.
 */
#include "canvas/ClippedDashGenerator.h"

#include <cmath>

bool ClippedDashGenerator::segmentInBox(double x1, double y1, double x2, double y2, double boxX1, double boxY1,
                                        double boxX2, double boxY2, double& t0, double& t1)
{
    t0 = 0.0;
    t1 = 1.0;
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x1 - boxX1, boxX2 - x1, y1 - boxY1, boxY2 - y1};
    for (int i = 0; i < 4; ++i) {
        // Parallel to this edge: the whole segment is outside if its start is, otherwise this edge
        // does not limit it.
        if (p[i] == 0.0) {
            if (q[i] < 0.0) {
                return false;
            }
            continue;
        }
        const double t = q[i] / p[i];
        // A negative p enters across the edge and can only raise t0; a positive one leaves and can
        // only lower t1.
        if (p[i] < 0.0) {
            t0 = t > t0 ? t : t0;
        } else {
            t1 = t < t1 ? t : t1;
        }
        if (t0 > t1) {
            return false;
        }
    }
    return true;
}

// The box starts inverted, x2 below x1, which gives segmentInBox an empty interval.
ClippedDashGenerator::ClippedDashGenerator()
    : m_dashes()
    , m_numDashes(0)
    , m_totalDashLength(0.0)
    , m_dashStart(0.0)
    , m_currDashStart(0.0)
    , m_currDash(0)
    , m_clipX1(0.0)
    , m_clipY1(0.0)
    , m_clipX2(-1.0)
    , m_clipY2(-1.0)
    , m_srcVertices()
    , m_closed(0)
    , m_status(Initial)
    , m_srcVertex(0)
    , m_v1(nullptr)
    , m_v2(nullptr)
    , m_stretch(Before)
    , m_visible(false)
    , m_leavesEarly(false)
    , m_entryX(0.0)
    , m_entryY(0.0)
    , m_exitX(0.0)
    , m_exitY(0.0)
    , m_visibleLength(0.0)
    , m_hiddenBefore(0.0)
    , m_hiddenAfter(0.0)
    , m_rest(0.0)
    , m_inDash(false)
    , m_dashCount(0)
{
}

void ClippedDashGenerator::removeAllDashes()
{
    m_totalDashLength = 0.0;
    m_numDashes = 0;
    m_currDashStart = 0.0;
    m_currDash = 0;
}

// Entries alternate dash and gap, so even indices are dashes; m_numDashes grows by two and stays
// even, and pairs past the sixteenth are dropped.
void ClippedDashGenerator::addDash(double dashLength, double gapLength)
{
    if (m_numDashes < kMaxDashes) {
        m_totalDashLength += dashLength + gapLength;
        m_dashes[m_numDashes++] = dashLength;
        m_dashes[m_numDashes++] = gapLength;
    }
}

// calcDashStart takes the magnitude so the phase is set at once; vertex re-applies only a
// non-negative start for each sub-path, so a negative one takes effect here alone.
void ClippedDashGenerator::dashStart(double start)
{
    m_dashStart = start;
    calcDashStart(std::fabs(start));
}

void ClippedDashGenerator::clipBox(double x1, double y1, double x2, double y2)
{
    m_clipX1 = x1;
    m_clipY1 = y1;
    m_clipX2 = x2;
    m_clipY2 = y2;
    // A non-finite corner gives the inverted, empty box again.
    if (!(std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2))) {
        m_clipX1 = 0.0;
        m_clipY1 = 0.0;
        m_clipX2 = -1.0;
        m_clipY2 = -1.0;
    }
}

bool ClippedDashGenerator::patternAdvances() const
{
    if (m_numDashes < 2 || !(m_totalDashLength > 0.0) || !std::isfinite(m_totalDashLength)) {
        return false;
    }
    for (unsigned i = 0; i < m_numDashes; ++i) {
        if (!(m_dashes[i] >= 0.0)) {
            return false;
        }
    }
    return true;
}

// Turns a distance along the pattern into an entry index and an offset in it. Example with {4, 2}:
// 7 wraps to 1, dash 0 at offset 1; 5 passes dash 0 and ends in the gap at offset 1; 6 wraps to 0,
// dash 0 at offset 0.
void ClippedDashGenerator::calcDashStart(double start)
{
    m_currDash = 0;
    m_currDashStart = 0.0;
    if (!patternAdvances() || !(start > 0.0) || !std::isfinite(start)) {
        return;
    }
    if (start >= m_totalDashLength) {
        start = std::fmod(start, m_totalDashLength);
    }
    // A position that lands on the end of a dash stays in that dash, as in vcgen_dash.
    while (start > 0.0) {
        if (start > m_dashes[m_currDash]) {
            start -= m_dashes[m_currDash];
            ++m_currDash;
            m_currDashStart = 0.0;
            if (m_currDash >= m_numDashes) {
                m_currDash = 0;
            }
        } else {
            m_currDashStart = start;
            start = 0.0;
        }
    }
}

// Rebuilds the absolute position in the pattern from the entries before m_currDash plus the
// offset, adds the length and re-derives index and offset. Example with {4, 2}: the gap at offset
// 1 is position 5, and advancing 3 gives fmod(8, 6) = 2, dash 0 at offset 2.
void ClippedDashGenerator::advance(double length)
{
    if (!(length > 0.0) || !std::isfinite(length)) {
        return;
    }
    double position = m_currDashStart;
    for (unsigned i = 0; i < m_currDash; ++i) {
        position += m_dashes[i];
    }
    calcDashStart(std::fmod(position + length, m_totalDashLength));
}

void ClippedDashGenerator::remove_all()
{
    m_status = Initial;
    m_srcVertices.remove_all();
    m_closed = 0;
}

void ClippedDashGenerator::releaseStorage()
{
    // Before remove_all: the vertices' storage frees only blocks beyond its size.
    m_srcVertices.free_all();
    remove_all();
}

// A move_to replaces the last vertex rather than adding one; an end-poly command only records the
// close flag. Any call returns the generator to Initial so the next rewind closes the new
// sequence.
void ClippedDashGenerator::add_vertex(double x, double y, unsigned cmd)
{
    m_status = Initial;
    if (agg::is_move_to(cmd)) {
        m_srcVertices.modify_last(agg::vertex_dist(x, y));
    } else if (agg::is_vertex(cmd)) {
        m_srcVertices.add(agg::vertex_dist(x, y));
    } else {
        m_closed = agg::get_close_flag(cmd);
    }
}

void ClippedDashGenerator::rewind(unsigned)
{
    if (m_status == Initial) {
        m_srcVertices.close(m_closed != 0);
    }
    m_status = Ready;
    m_srcVertex = 0;
}

// Clips the segment from m_v1 to m_v2, whose length is m_v1->dist. A zero, non-finite or outside
// segment, or one touching the box at a single point, returns with m_visible false and the whole
// length hidden.
void ClippedDashGenerator::beginSegment()
{
    m_stretch = Before;
    m_visible = false;
    m_leavesEarly = false;
    m_hiddenBefore = 0.0;
    m_hiddenAfter = 0.0;
    const double length = m_v1->dist;
    const double x1 = m_v1->x;
    const double y1 = m_v1->y;
    const double x2 = m_v2->x;
    const double y2 = m_v2->y;
    double t0 = 0.0;
    double t1 = 1.0;
    if (!(length > 0.0) || !std::isfinite(length)
        || !segmentInBox(x1, y1, x2, y2, m_clipX1, m_clipY1, m_clipX2, m_clipY2, t0, t1) || !(t1 > t0)) {
        return;
    }
    // A segment wholly inside is walked exactly as vcgen_dash walks it.
    m_entryX = x1;
    m_entryY = y1;
    m_exitX = x2;
    m_exitY = y2;
    m_visibleLength = length;
    // Example: length 10 with t0 0.2 and t1 0.5 gives 2 hidden before, 5 after and 3 visible, and
    // the segment leaves early.
    if (t0 > 0.0) {
        m_entryX = x1 + (x2 - x1) * t0;
        m_entryY = y1 + (y2 - y1) * t0;
        m_hiddenBefore = t0 * length;
    }
    if (t1 < 1.0) {
        m_exitX = x1 + (x2 - x1) * t1;
        m_exitY = y1 + (y2 - y1) * t1;
        m_hiddenAfter = (1.0 - t1) * length;
        m_leavesEarly = true;
    }
    // What lies before, in and after the box adds up to the segment's length, so that
    // the pattern's phase at the segment's end is the one vcgen_dash reaches there.
    m_visibleLength = length - m_hiddenBefore - m_hiddenAfter;
    m_visible = m_visibleLength > 0.0;
}

void ClippedDashGenerator::nextSegment()
{
    ++m_srcVertex;
    m_v1 = m_v2;
    const unsigned size = m_srcVertices.size();
    // Example with three vertices: closed walks 0-1, 1-2 and 2-0 before stopping; open stops after
    // 1-2.
    if (m_closed != 0) {
        // A closed path walks its closing segment too, back to the first vertex.
        if (m_srcVertex > size) {
            m_status = Stop;
            return;
        }
        m_v2 = &m_srcVertices[m_srcVertex >= size ? 0 : m_srcVertex];
    } else {
        if (m_srcVertex >= size) {
            m_status = Stop;
            return;
        }
        m_v2 = &m_srcVertices[m_srcVertex];
    }
    beginSegment();
}

unsigned ClippedDashGenerator::vertex(double* x, double* y)
{
    // Each break in the switch reruns the loop with the new state until a vertex or stop is
    // returned.
    for (;;) {
        switch (m_status) {
        case Initial:
            rewind(0);
            [[fallthrough]];
        case Ready:
            if (!patternAdvances() || m_srcVertices.size() < 2) {
                m_status = Stop;
                break;
            }
            m_status = Polyline;
            m_srcVertex = 1;
            m_v1 = &m_srcVertices[0];
            m_v2 = &m_srcVertices[1];
            if (m_dashStart >= 0.0) {
                calcDashStart(m_dashStart);
            }
            m_inDash = false;
            beginSegment();
            break;
        case Polyline:
            if (m_stretch == Before) {
                if (!m_visible) {
                    advance(m_v1->dist);
                    m_inDash = false;
                    nextSegment();
                    break;
                }
                if (m_hiddenBefore > 0.0) {
                    advance(m_hiddenBefore);
                    m_inDash = false;
                }
                m_stretch = Within;
                m_rest = m_visibleLength;
                // Even entries are dashes. When m_inDash is already set, the dash came through the
                // previous vertex, which is this entry point, and goes on without a new move_to.
                if (!m_inDash && (m_currDash & 1) == 0) {
                    // A dash under way where the segment comes in starts there.
                    m_inDash = true;
                    ++m_dashCount;
                    *x = m_entryX;
                    *y = m_entryY;
                    return agg::path_cmd_move_to;
                }
                break;
            }
            if (m_stretch == Within) {
                const double dashRest = m_dashes[m_currDash] - m_currDashStart;
                // A boundary falls strictly inside the rest, and its point is measured back from
                // the exit. Example: entry (0,0), exit (10,0), pattern {4, 2} at dash 0 offset 0:
                // rest 10 becomes 6 with a line_to at x 4, then 4 with a move_to at x 6; the last
                // dash then fits at offset 4.
                if (m_rest > dashRest) {
                    // The current dash or gap ends within the visible part: a gap's end
                    // starts a dash, a dash's end finishes it.
                    const bool gapEnds = (m_currDash & 1) != 0;
                    m_rest -= dashRest;
                    if (++m_currDash >= m_numDashes) {
                        m_currDash = 0;
                    }
                    m_currDashStart = 0.0;
                    *x = m_exitX - (m_exitX - m_entryX) * m_rest / m_visibleLength;
                    *y = m_exitY - (m_exitY - m_entryY) * m_rest / m_visibleLength;
                    m_inDash = gapEnds;
                    if (gapEnds) {
                        ++m_dashCount;
                        return agg::path_cmd_move_to;
                    }
                    return agg::path_cmd_line_to;
                }
                m_currDashStart += m_rest;
                if (m_leavesEarly) {
                    // A dash that leaves the box ends where it leaves.
                    m_stretch = After;
                    if (m_inDash) {
                        m_inDash = false;
                        *x = m_exitX;
                        *y = m_exitY;
                        return agg::path_cmd_line_to;
                    }
                    break;
                }
                // The segment ends within the dash or gap; a dash goes on through its
                // end vertex.
                const bool drawing = m_inDash;
                *x = m_v2->x;
                *y = m_v2->y;
                // The end vertex was read into x and y before nextSegment moves m_v2; m_inDash
                // stays set, so the next segment continues this dash from that vertex.
                nextSegment();
                if (drawing) {
                    return agg::path_cmd_line_to;
                }
                break;
            }
            // Past the exit only the phase moves over the hidden tail; any dash was already ended
            // at the exit.
            advance(m_hiddenAfter);
            m_inDash = false;
            nextSegment();
            break;
        case Stop:
            return agg::path_cmd_stop;
        }
    }
}
