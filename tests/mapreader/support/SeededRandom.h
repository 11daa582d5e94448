#pragma once

#include <cstdint>

namespace TesselinTest {

// A small generator of its own, so that generated maps and themes are the same on every
// platform and with every standard library.
class SeededRandom {
public:
    explicit SeededRandom(uint64_t seed) : m_state(seed) {}

    uint32_t next()
    {
        m_state = m_state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(m_state >> 33);
    }
    // In [0, 1).
    double unit() { return static_cast<double>(next()) / 2147483648.0; }
    int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }

private:
    uint64_t m_state;
};

} // namespace TesselinTest
