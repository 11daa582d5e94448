/*
 * Stores the owning tile source in each slot; transfers and reporting belong to subclasses.
 */
#include "mapview/DownloadMapRendererThread.h"

#include "renderer/MapGeneratorJob.h"

namespace MapGenerator {

DownloadMapRendererThread::DownloadMapRendererThread(DownloadMapRenderer* renderer) : m_renderer(renderer) {}

DownloadMapRendererThread::~DownloadMapRendererThread() = default;

} // namespace MapGenerator
