#pragma once

#include <memory>
#include <string>

namespace MapReader {

// The outcome of opening a map file: success, or the reason in a fixed English text.
class FileOpenResult {
public:
    explicit FileOpenResult(const std::string& message);

    bool isSuccess() const { return success; }
    const std::string& getErrorMessage() const { return errorMessage; }

    // The one result that stands for success; callers compare with it by identity.
    static const std::shared_ptr<FileOpenResult> SUCCESS;

    const std::string errorMessage;
    const bool success;

private:
    FileOpenResult();
};

} // namespace MapReader
