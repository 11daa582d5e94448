#pragma once

#include "mapreader/PointOfInterest.h"
#include "mapreader/Way.h"
#include "mapreader/support/MapFileWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TesselinTest {

// The tags a reader must give a written point of interest or way, in order.
std::vector<MapCore::Tag> expectedTags(const PoiSpec& poi, const std::vector<std::string>& table);
std::vector<MapCore::Tag> expectedTags(const WaySpec& way, const std::vector<std::string>& table);

// Compares a decoded object with what was written (coordinates within 1e-6 degrees).
::testing::AssertionResult matches(const MapReader::PointOfInterest& actual, const PoiSpec& written,
                                   const std::vector<std::string>& poiTags);
// `dataBlock` selects which of the way's data blocks the decoded way stands for.
::testing::AssertionResult matches(const MapReader::Way& actual, const WaySpec& written, size_t dataBlock,
                                   const std::vector<std::string>& wayTags);

} // namespace TesselinTest
