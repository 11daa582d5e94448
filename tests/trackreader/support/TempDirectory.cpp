/*
 * Makes a fresh directory under TMPDIR (or /tmp when it is unset or empty) with mkdtemp, removes
 * it with everything in it on destruction, and offers whole-file binary read and write helpers.
 */
#include "trackreader/support/TempDirectory.h"

#include "core/FileSystemUtils.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace TestSupport {

TempDirectory::TempDirectory()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tesselin-test-XXXXXX";
    // mkdtemp overwrites the XXXXXX in place, so it needs a writable buffer that ends in NUL. If
    // it fails, m_path stays empty and the destructor deletes nothing.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data())) {
        m_path = buffer.data();
    }
}

TempDirectory::~TempDirectory()
{
    if (!m_path.empty()) {
        FileSystemUtils::remove_directory(m_path.c_str());
    }
}

std::string readWholeFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream out;
    out << file.rdbuf();
    return out.str();
}

bool writeWholeFile(const std::string& path, const std::string& data)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(data.data(), static_cast<std::streamsize>(data.size()));
    // The result is false when the file could not be opened or the write failed.
    return static_cast<bool>(file);
}

} // namespace TestSupport
