#pragma once

#include "core/TesselinFileInterface.h"

#include <cstdio>
#include <string>

// A read-only file over a stdio stream.
class SimpleCFile : public TesselinFileInterface {
public:
    SimpleCFile() = default;
    // Closes the stream if the owner has not done so.
    ~SimpleCFile() override;
    SimpleCFile(const SimpleCFile&) = delete;
    SimpleCFile& operator=(const SimpleCFile&) = delete;

    // Opens the named file with the stdio mode given ("rb" for maps); false when it
    // cannot be opened, and the object then holds no stream.
    bool openFile(const std::string& name, const char* mode);

    // Asks the file system by name, so a file that grew since opening reports its
    // current size; falls back to the open stream when the name no longer resolves.
    int64_t getFileSize() override;
    long readData(uint8_t* buffer, long length, int64_t position) override;
    bool setFilePosition(int64_t position) override;
    void closeFile() override;
    std::string getFilename() override;

private:
    FILE* m_file = nullptr;
    std::string m_filename;
};
