/*
 * Polls a condition while running the calling thread's Qt events, until it holds or a deadline
 * passes.
 */
#include "mapview/support/Eventually.h"

#include <QCoreApplication>
#include <QEvent>

#include <thread>

namespace MapGeneratorTest {

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        // The deadline is checked only after a failed check, so a condition that holds right at
        // the limit still counts as true.
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // processEvents does not run deferred deletions outside an event loop, so these are sent
        // explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace MapGeneratorTest
