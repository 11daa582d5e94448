#pragma once

// What the rendering benchmarks need once per program: the canvas services (fonts and
// image slots), a theme loader that does not trace every element, and a temporary
// folder for caches and written maps.

#include "renderer/support/RenderTestSupport.h"
#include "rendertheme/RenderThemeHandler.h"

#include <string>

namespace BenchSupport {

struct BenchEnvironment {
    BenchEnvironment() { MapRenderTheme::RenderThemeHandler::setTraceSink([](const std::string&) {}); }
    MapGeneratorTest::CanvasServices services;
    MapGeneratorTest::TemporaryFolder folder;
};

// Made on first use and kept until the program ends.
inline BenchEnvironment& environment()
{
    static BenchEnvironment env;
    return env;
}

} // namespace BenchSupport
