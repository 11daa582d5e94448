/*
 * Creates a unique folder under TMPDIR, or under /tmp when that is unset or empty, and writes the
 * content into fileName inside it. On destruction the file goes first and then the folder, because
 * rmdir removes only an empty folder.
 */
#include "rendertheme/support/TemporaryThemeFile.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace MapRenderThemeTest {

TemporaryThemeFile::TemporaryThemeFile(const std::string& content, const std::string& fileName)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/tesselin-theme-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so it needs a writable, null-terminated copy of the
    // pattern.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // If mkdtemp fails, m_directory stays empty and m_path is the bare fileName, relative to the
    // working directory.
    if (::mkdtemp(buffer.data()) != nullptr)
        m_directory = std::string(buffer.data()) + "/";
    m_path = m_directory + fileName;
    rewrite(content);
}

TemporaryThemeFile::~TemporaryThemeFile()
{
    std::remove(m_path.c_str());
    if (!m_directory.empty())
        ::rmdir(m_directory.c_str());
}

void TemporaryThemeFile::rewrite(const std::string& content) const
{
    // Truncating means shorter content leaves no tail of the old text; binary mode writes the
    // bytes unchanged.
    std::ofstream out(m_path, std::ios::binary | std::ios::trunc);
    out << content;
}

} // namespace MapRenderThemeTest
