#pragma once

#include <string>

namespace TestSupport {

// A fresh directory below the system's temporary folder, removed with everything in
// it when the object goes.
class TempDirectory {
public:
    TempDirectory();
    ~TempDirectory();
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Whole content of a file ("" when it cannot be read).
std::string readWholeFile(const std::string& path);
bool writeWholeFile(const std::string& path, const std::string& data);

} // namespace TestSupport
