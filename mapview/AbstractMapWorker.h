#pragma once

#include "mapview/PausableThread.h"

#include <memory>

namespace MapGenerator {

class MapJobProcessor;

// The tile worker: takes jobs from the view's job queue and has them produced by the
// current tile source.
class AbstractMapWorker : public PausableThread {
    Q_OBJECT

public:
    explicit AbstractMapWorker(QObject* parent = nullptr);
    ~AbstractMapWorker() override;

    // The tile source the worker asks from now on; handed over right after the start.
    virtual void setDatabaseRenderer(std::shared_ptr<MapJobProcessor> processor) = 0;
};

} // namespace MapGenerator
