/*
 * Finds the sample map data for tests. The folder comes from the compile-time
 * TESSELIN_TESTDATA_DIR and is reported only when it exists as a directory. sampleMapFiles lists
 * that folder's maps subfolder, so any failure along the way gives an empty list and tests can
 * skip.
 */
#include "mapreader/support/MapTestData.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

namespace TesselinTest {

std::string testDataFolder()
{
    const std::string folder = TESSELIN_TESTDATA_DIR;
    struct stat info;
    // A path that cannot be stat'ed, or that names a regular file, counts as absent, so callers
    // only need to test for an empty string.
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return std::string();
    }
    return folder;
}

std::vector<std::string> sampleMapFiles()
{
    std::vector<std::string> files;
    const std::string folder = testDataFolder();
    if (folder.empty()) {
        return files;
    }
    const std::string maps = folder + "/maps";
    DIR* dir = ::opendir(maps.c_str());
    if (dir == nullptr) {
        return files;
    }
    // Each entry is checked by its name alone, so "." and ".." and a file named just ".map" are
    // left out by the length and suffix test.
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".map") == 0) {
            files.push_back(maps + "/" + name);
        }
    }
    ::closedir(dir);
    // readdir returns entries in no fixed order, so sorting keeps the order of the sample files
    // the same from run to run.
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace TesselinTest
