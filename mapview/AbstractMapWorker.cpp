/*
 * Gives the abstract tile worker its pausable-thread base and default destructor.
 */
#include "mapview/AbstractMapWorker.h"

namespace MapGenerator {

AbstractMapWorker::AbstractMapWorker(QObject* parent) : PausableThread(parent) {}

AbstractMapWorker::~AbstractMapWorker() = default;

} // namespace MapGenerator
