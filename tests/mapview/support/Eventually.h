#pragma once

#include <chrono>
#include <functional>

namespace MapGeneratorTest {

// How long a test waits for the engine's threads: a bound for a failing test only, wide
// enough for a loaded machine under the sanitizers.
constexpr std::chrono::milliseconds EVENTUALLY_LIMIT(120000);

// Checks the condition until it holds or the limit has passed; true when it holds.
// Between checks the calling thread's posted events run (queued repaints, finished
// transfers, deferred deletions), as its event loop would run them.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = EVENTUALLY_LIMIT);

} // namespace MapGeneratorTest
