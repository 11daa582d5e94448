#pragma once

#include <string>

namespace MapGeneratorTest {

// A broken tile database, as a damaged or hostile file may be: each page of the tiles
// table's tree above the rows names one and the same page below a thousand times, so
// that a file of 7.5 MB gives 540 million rows to a scan of the table.
class RepeatingTreeDatabase {
public:
    // False when the file cannot be written.
    static bool write(const std::string& path);
};

} // namespace MapGeneratorTest
