/*
 * Builds open results: the shared success instance with an empty message, and failures carrying
 * their message.
 */
#include "mapreader/FileOpenResult.h"

namespace MapReader {

const std::shared_ptr<FileOpenResult> FileOpenResult::SUCCESS(new FileOpenResult());

FileOpenResult::FileOpenResult() : errorMessage(), success(true) {}

FileOpenResult::FileOpenResult(const std::string& message) : errorMessage(message), success(false) {}

} // namespace MapReader
