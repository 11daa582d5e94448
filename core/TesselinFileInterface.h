#pragma once

#include <cstdint>
#include <string>

// A random-access, read-only file. The map file reader reads only through this
// interface, so it can be fed from anything that behaves like a file.
class TesselinFileInterface {
public:
    virtual ~TesselinFileInterface() = default;

    // Size of the file in bytes, or -1 when it cannot be determined.
    virtual int64_t getFileSize() = 0;
    // Reads up to `length` bytes into `buffer` and returns how many were read. A
    // `position` of 0 or more first moves to that absolute offset; -1 reads at the
    // current position. A failed move reads nothing.
    virtual long readData(uint8_t* buffer, long length, int64_t position) = 0;
    // Moves to an absolute offset; false when the file cannot go there.
    virtual bool setFilePosition(int64_t position) = 0;
    virtual void closeFile() = 0;
    virtual std::string getFilename() = 0;
};
