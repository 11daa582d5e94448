#pragma once

#include <string>

namespace MapRenderThemeTest {

// Writes a theme document into a fresh temporary folder and removes folder and file
// again when it goes. The folder (with a trailing '/') serves as relative path prefix.
class TemporaryThemeFile {
public:
    explicit TemporaryThemeFile(const std::string& content, const std::string& fileName = "theme.xml");
    ~TemporaryThemeFile();
    TemporaryThemeFile(const TemporaryThemeFile&) = delete;
    TemporaryThemeFile& operator=(const TemporaryThemeFile&) = delete;

    // Replaces the content (the modification time may stay within the same second).
    void rewrite(const std::string& content) const;

    const std::string& path() const { return m_path; }
    const std::string& directory() const { return m_directory; }

private:
    std::string m_directory;
    std::string m_path;
};

} // namespace MapRenderThemeTest
