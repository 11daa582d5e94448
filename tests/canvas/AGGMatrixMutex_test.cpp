/*
 * Checks three things: each AGGMatrix call acts on points after the steps already made; isIdentity
 * tracks rotate, resetMatrix and even tiny translations; and AGGMutex lets one thread at a time
 * between lock and unlock.
 */
#include "canvas/AGGMatrix.h"
#include "canvas/AGGMutex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>
#include <vector>

using MapGenerator::AGGMatrix;
using MapGenerator::AGGMutex;

namespace {

struct MatrixCase {
    const char* name;
    std::function<void(AGGMatrix&)> build;
    double x;
    double y;
    double expectedX;
    double expectedY;
};

TEST(AGGMatrix, AppendsEachStepAfterTheTransformSoFar)
{
    const double halfPi = std::acos(0.0);
    // Order shows in the first pair: translate(5, 0) then scale(2, 2) takes (1, 1) to (6, 1), then
    // (12, 2), and the reverse gives (2, 2), then (7, 2). In the last case (0, 0) becomes (1, 1),
    // nine left of and above pivot (10, 10), and doubling that gives (-8, -8).
    const std::vector<MatrixCase> cases = {
        { "identity", [](AGGMatrix&) {}, 3, 4, 3, 4 },
        { "translate then scale", [](AGGMatrix& m) { m.translate(5, 0); m.scale(2, 2); }, 1, 1, 12, 2 },
        { "scale then translate", [](AGGMatrix& m) { m.scale(2, 2); m.translate(5, 0); }, 1, 1, 7, 2 },
        { "rotate quarter", [&](AGGMatrix& m) { m.rotate(static_cast<float>(halfPi)); }, 1, 0, 0, 1 },
        { "rotate about pivot", [&](AGGMatrix& m) { m.rotate(static_cast<float>(halfPi), 10, 10); },
          11, 10, 10, 11 },
        { "scale about pivot keeps pivot", [](AGGMatrix& m) { m.scale(2, 2, 10, 10); }, 10, 10, 10, 10 },
        { "scale about pivot", [](AGGMatrix& m) { m.scale(2, 3, 10, 10); }, 11, 11, 12, 13 },
        { "translate after scale about pivot",
          [](AGGMatrix& m) { m.translate(1, 1); m.scale(2, 2, 10, 10); }, 0, 0, -8, -8 },
    };
    for (const MatrixCase& c : cases) {
        AGGMatrix matrix;
        c.build(matrix);
        double x = c.x;
        double y = c.y;
        matrix.m_affine.transform(&x, &y);
        EXPECT_NEAR(x, c.expectedX, 1e-6) << c.name;
        EXPECT_NEAR(y, c.expectedY, 1e-6) << c.name;
    }
}

TEST(AGGMatrix, IdentityTestAndReset)
{
    AGGMatrix matrix;
    EXPECT_TRUE(matrix.isIdentity());
    matrix.rotate(static_cast<float>(std::acos(0.0)));
    EXPECT_FALSE(matrix.isIdentity());
    matrix.resetMatrix();
    EXPECT_TRUE(matrix.isIdentity());
    // A step of 1e-6 already counts, so isIdentity has no tolerance that wide.
    matrix.translate(1e-6f, 0);
    EXPECT_FALSE(matrix.isIdentity());
}

TEST(AGGMutex, SerialisesThreads)
{
    AGGMutex mutex;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                // counter is a plain long, so all 4 × 20000 increments reach 80000 only if lock
                // shuts out the other three threads.
                mutex.lock(__FILE__, __LINE__);
                counter = counter + 1;
                mutex.unlock(nullptr, 0);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(counter, 80000);
}

} // namespace
