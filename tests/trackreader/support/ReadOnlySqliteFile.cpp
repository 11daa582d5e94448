#include "trackreader/support/ReadOnlySqliteFile.h"

#include <sqlite3.h>

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace TestSupport {

namespace {

sqlite3_vfs* g_base = nullptr;
sqlite3_vfs g_layer;
std::string g_readOnlyPath;

// What SQLite's own file layer does when the system refuses to open the file for
// writing: it opens it for reading and reports it read-only.
int openFile(sqlite3_vfs* /*layer*/, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    if (name && (flags & SQLITE_OPEN_MAIN_DB) && g_readOnlyPath == name) {
        flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
    }
    return g_base->xOpen(g_base, name, file, flags, outFlags);
}

std::string fullPath(const std::string& path)
{
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

} // namespace

ReadOnlySqliteFile::ReadOnlySqliteFile(const std::string& path) : m_path(path)
{
    if (::chmod(path.c_str(), 0444) != 0) {
        return;
    }
    if (::access(path.c_str(), W_OK) != 0) {
        m_readOnly = true;
        return;
    }
    if (g_base) {
        return; // one file at a time
    }
    g_base = sqlite3_vfs_find(nullptr);
    if (!g_base) {
        return;
    }
    g_layer = *g_base;
    g_layer.zName = "tesselin-read-only";
    g_layer.pNext = nullptr;
    g_layer.xOpen = openFile;
    g_readOnlyPath = fullPath(path);
    m_layered = sqlite3_vfs_register(&g_layer, 1) == SQLITE_OK;
    m_readOnly = m_layered;
    if (!m_layered) {
        g_base = nullptr;
    }
}

ReadOnlySqliteFile::~ReadOnlySqliteFile()
{
    if (m_layered) {
        sqlite3_vfs_unregister(&g_layer);
        g_base = nullptr;
        g_readOnlyPath.clear();
    }
    ::chmod(m_path.c_str(), 0644);
}

} // namespace TestSupport
