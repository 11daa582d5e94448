/*
 * Forwards lock and unlock to the single underlying mutex and ignores the call-site arguments.
 */
#include "canvas/AGGMutex.h"

namespace MapGenerator {

void AGGMutex::lock(const char*, int)
{
    m_mutex.lock();
}

void AGGMutex::unlock(const char*, int)
{
    m_mutex.unlock();
}

} // namespace MapGenerator
