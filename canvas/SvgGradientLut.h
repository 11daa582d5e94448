#pragma once

#include <agg_color_rgba.h>

#include <algorithm>
#include <vector>

namespace agg {
namespace svg {

// The colour table of a gradient: colour stops at offsets 0..1, turned into LutSize
// colours by linear interpolation of every channel in 14-bit fixed point.
template <class ColorInterpolator, unsigned LutSize = 256u>
class gradient_lut_opaque {
public:
    typedef typename ColorInterpolator::color_type color_type;
    enum { color_lut_size = LutSize };

    struct color_point {
        double offset;
        color_type color;
    };

    gradient_lut_opaque() : m_lut(LutSize, color_type(0, 0, 0, 0)) { }

    void remove_all() { m_profile.clear(); }

    // The offset is clamped to 0..1.
    void add_color(double offset, const color_type& color)
    {
        if (!(offset > 0.0)) {
            offset = 0.0;
        } else if (offset > 1.0) {
            offset = 1.0;
        }
        m_profile.push_back(color_point{ offset, color });
    }

    // Sorts the stops by offset (stops of equal offset keep their document order, and only
    // the first of them stays), applies the opacity to every alpha and fills the table.
    // With a single stop the table holds its colour throughout; without stops the table
    // is left as it is and valid() reports false.
    void build_lut(double opacity)
    {
        std::stable_sort(m_profile.begin(), m_profile.end(), offset_less);
        m_profile.erase(std::unique(m_profile.begin(), m_profile.end(), offset_equal),
                        m_profile.end());
        if (m_profile.empty()) {
            return;
        }
        if (m_profile.size() == 1) {
            std::fill(m_lut.begin(), m_lut.end(), with_opacity(m_profile[0].color, opacity));
            return;
        }
        unsigned start = to_index(m_profile[0].offset);
        const color_type first = with_opacity(m_profile[0].color, opacity);
        for (unsigned i = 0; i < start; ++i) {
            m_lut[i] = first;
        }
        for (std::size_t p = 1; p < m_profile.size(); ++p) {
            const unsigned end = to_index(m_profile[p].offset);
            const color_type c1 = with_opacity(m_profile[p - 1].color, opacity);
            const color_type c2 = with_opacity(m_profile[p].color, opacity);
            const int count = static_cast<int>(end - start + 1);
            const int stepR = channel_step(c1.r, c2.r, count);
            const int stepG = channel_step(c1.g, c2.g, count);
            const int stepB = channel_step(c1.b, c2.b, count);
            const int stepA = channel_step(c1.a, c2.a, count);
            for (unsigned i = start, k = 0; i < end; ++i, ++k) {
                m_lut[i] = color_type(channel_at(c1.r, stepR, k), channel_at(c1.g, stepG, k),
                                      channel_at(c1.b, stepB, k), channel_at(c1.a, stepA, k));
            }
            start = end;
        }
        const color_type last = with_opacity(m_profile.back().color, opacity);
        for (unsigned i = start; i < LutSize; ++i) {
            m_lut[i] = last;
        }
    }

    // Whether the table holds colours: at least one stop was there when it was built.
    bool valid() const { return !m_profile.empty(); }
    unsigned stop_count() const { return static_cast<unsigned>(m_profile.size()); }

    static unsigned size() { return LutSize; }
    const color_type& operator[](unsigned i) const { return m_lut[i]; }

    static bool offset_less(const color_point& a, const color_point& b)
    {
        return a.offset < b.offset;
    }
    static bool offset_equal(const color_point& a, const color_point& b)
    {
        return a.offset == b.offset;
    }

private:
    static unsigned to_index(double offset)
    {
        // offset is in 0..1, so the index is in 0..LutSize.
        return static_cast<unsigned>(offset * LutSize + 0.5);
    }

    static color_type with_opacity(color_type c, double opacity)
    {
        const double a = c.a / 255.0 * opacity;
        if (a >= 0.0 && a <= 1.0) {
            c.a = static_cast<typename color_type::value_type>(a * 255.0 + 0.5);
        }
        return c;
    }

    // 14-bit fixed-point step from a to b over count entries, truncated toward zero.
    static int channel_step(int a, int b, int count) { return ((b - a) * 16384) / count; }

    static typename color_type::value_type channel_at(int base, int step, unsigned k)
    {
        // Floor division by 2^14 also for negative products.
        const long long product = static_cast<long long>(step) * static_cast<long long>(k);
        long long delta = product / 16384;
        if (product % 16384 != 0 && product < 0) {
            --delta;
        }
        return static_cast<typename color_type::value_type>(base + delta);
    }

    std::vector<color_point> m_profile;
    std::vector<color_type> m_lut;
};

} // namespace svg
} // namespace agg
