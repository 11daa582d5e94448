/*
 * Each codec entry point only increments the public `calls` counter and reports failure with false
 * or null, so a test can assert the counter is zero after a path that must skip every codec.
 */
#include "canvas/support/CountingCodec.h"

bool CountingCodec::getImageDimensions(const char*, int&, int&)
{
    ++calls;
    return false;
}

unsigned char* CountingCodec::loadImageFromFile(const char*, int&, int&, unsigned char*, int, int)
{
    ++calls;
    return nullptr;
}

unsigned char* CountingCodec::loadImageFromMemory(const unsigned char*, int, int&, int&, unsigned char*, int, int)
{
    ++calls;
    return nullptr;
}

bool CountingCodec::saveToFile(const char*, const unsigned char*, int, int, int, const char*)
{
    ++calls;
    return false;
}
