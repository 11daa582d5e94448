/*
 * Writes a 200,000-point GPX file once, on first use, and times three things against it: reading
 * it into a track through GPXFileHandler, expat parsing the same bytes with no handlers as the
 * reader's upper bound, and turning a loaded track back into GPX text. The file's path is a
 * function-local static shared by all three, and main removes the file after the benchmarks have
 * run.
 */
#include "core/CNumbers.h"
#include "core/TimeUtilities.h"
#include "trackreader/GPXFileHandler.h"

#include <benchmark/benchmark.h>
#include <expat.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// Number of points written to the file, checked again after reading.
const int POINTS = 200000;

// A GPX file as a recording device writes it: one point a second with elevation and
// time, indented, in one track segment.
const std::string& generatedGpxPath()
{
    static const std::string path = [] {
        std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" version=\"1.1\" creator=\"bench\">\n"
                           " <trk>\n  <name>Benchmark</name>\n  <trkseg>\n";
        for (int i = 0; i < POINTS; ++i) {
            // Coordinates creep by 0.00001 degrees a point with a small sine wobble, and the time
            // rises by one second a point from 1400000000, so each point differs from the one
            // before it.
            const double lat = 46.5 + 0.00001 * i + 0.001 * std::sin(i * 0.001);
            const double lon = 8.0 + 0.00001 * i + 0.001 * std::cos(i * 0.0007);
            const double ele = 1500.0 + 300.0 * std::sin(i * 0.0001);
            text += MapCore::CNumbers::format("   <trkpt lat=\"%0.8f\" lon=\"%0.8f\">\n    <ele>%0.1f</ele>\n", lat, lon, ele);
            text += "    <time>" + TimeUtilities::convertTimeStampToStandardTimeString(1400000000 + i) + "</time>\n";
            text += "   </trkpt>\n";
        }
        text += "  </trkseg>\n </trk>\n</gpx>\n";
        // The process id keeps concurrent runs from writing the same file.
        const std::string file = "/tmp/tesselin-gpx-bench-" + std::to_string(::getpid()) + ".gpx";
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }();
    return path;
}

int64_t fileSize(const std::string& path)
{
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    return static_cast<int64_t>(file.tellg());
}

void BM_ReadGpx200kPoints(benchmark::State& state)
{
    const std::string& path = generatedGpxPath();
    size_t points = 0;
    for (auto _ : state) {
        const auto track = MapTrack::GPXFileHandler::loadFile(path);
        // Counts only the first segment, and 0 when the load returns nothing or no segments; the
        // generated file has exactly one.
        points = track && !track->segments.empty() ? track->segments[0]->points.size() : 0;
        benchmark::DoNotOptimize(points);
    }
    if (points != POINTS) {
        state.SkipWithError("wrong number of points read");
    }
    // File bytes times iterations, so the reported rate is of the file read and compares directly
    // with the expat baseline.
    state.SetBytesProcessed(state.iterations() * fileSize(path));
}
BENCHMARK(BM_ReadGpx200kPoints)->Unit(benchmark::kMillisecond);

// expat alone on the same file, without call-backs: the ceiling for the reader.
void BM_ExpatOnlyBaseline(benchmark::State& state)
{
    const std::string& path = generatedGpxPath();
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    const std::string text = content.str();
    for (auto _ : state) {
        // A new parser each iteration, so its creation is timed too; the final flag 1 parses the
        // whole text in one call.
        XML_Parser parser = XML_ParserCreate(nullptr);
        const bool ok = XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_OK;
        XML_ParserFree(parser);
        benchmark::DoNotOptimize(ok);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ExpatOnlyBaseline)->Unit(benchmark::kMillisecond);

void BM_WriteGpx200kPoints(benchmark::State& state)
{
    // Loaded once, outside the timed loop, so only the writing is measured.
    const auto track = MapTrack::GPXFileHandler::loadFile(generatedGpxPath());
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = MapTrack::GPXFileHandler::trackToGpx(*track);
        bytes = text.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_WriteGpx200kPoints)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::remove(generatedGpxPath().c_str());
    return 0;
}
