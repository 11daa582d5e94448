#pragma once

#include "core/TesselinFileInterface.h"

#include <cstdint>
#include <string>
#include <vector>

namespace TesselinTest {

// A read-only file over bytes in memory, for feeding the map reader without a disk.
// Counts its reads so tests can see what the reader fetched.
class MemoryFile : public TesselinFileInterface {
public:
    explicit MemoryFile(std::vector<uint8_t> bytes, std::string name = "memory.map");

    int64_t getFileSize() override;
    long readData(uint8_t* buffer, long length, int64_t position) override;
    bool setFilePosition(int64_t position) override;
    void closeFile() override;
    std::string getFilename() override;

    // Size that getFileSize reports; the real size of the bytes by default.
    int64_t reportedSize;
    int readCount = 0;
    bool closed = false;
    // Set by the destructor, so a test can see that the owner deleted the file.
    bool* destroyedFlag = nullptr;
    ~MemoryFile() override;

private:
    std::vector<uint8_t> m_bytes;
    std::string m_name;
    int64_t m_position = 0;
};

} // namespace TesselinTest
