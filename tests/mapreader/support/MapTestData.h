#pragma once

#include <string>
#include <vector>

namespace TesselinTest {

// The folder of sample files written by other programs, or "" when it is absent.
std::string testDataFolder();
// The *.map files of the sample folder, sorted by name; empty when it is absent.
std::vector<std::string> sampleMapFiles();

} // namespace TesselinTest
