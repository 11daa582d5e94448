/*
 * Tests mkpath and remove_directory inside a fresh directory under /tmp that each test gets from
 * mkdtemp in SetUp and that TearDown removes with rm -rf. The helpers use lstat, so they report a
 * symbolic link itself and never its target; the removal test relies on this.
 */
#include "core/FileSystemUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

class FileSystemUtilsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = "/tmp/tesselin-fs-XXXXXX";
        // mkdtemp rewrites the XXXXXX in place, so it needs a writable, NUL-terminated copy of the
        // pattern.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        ASSERT_NE(::mkdtemp(buffer.data()), nullptr);
        m_root = buffer.data();
    }
    void TearDown() override
    {
        // m_root stays empty if SetUp failed, and then nothing is removed.
        if (!m_root.empty()) {
            std::system(("rm -rf '" + m_root + "'").c_str());
        }
    }
    static bool isDir(const std::string& path)
    {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    static bool exists(const std::string& path)
    {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0;
    }
    static void touch(const std::string& path, const std::string& text = "x") { std::ofstream(path) << text; }

    std::string m_root;
};

} // namespace

TEST_F(FileSystemUtilsTest, MkpathCreatesEveryLevelWithEitherSeparator)
{
    // Backslashes and slashes are both taken as separators here, so all three levels a, b and c
    // must be created.
    const std::string path = m_root + "\\a\\b/c";
    EXPECT_EQ(FileSystemUtils::mkpath(path, 0777), 0);
    EXPECT_TRUE(isDir(m_root + "/a"));
    EXPECT_TRUE(isDir(m_root + "/a/b"));
    EXPECT_TRUE(isDir(m_root + "/a/b/c"));
    EXPECT_EQ(FileSystemUtils::mkpath(path, 0777), 0) << "existing directories are accepted";
    EXPECT_EQ(FileSystemUtils::mkpath(m_root + "/a/b/c/", 0777), 0);
}

TEST_F(FileSystemUtilsTest, MkpathFailsWhereAComponentIsNoDirectory)
{
    touch(m_root + "/file");
    // An existing plain file, whether at the end of the path or as a middle component, makes
    // mkpath return -1.
    EXPECT_EQ(FileSystemUtils::mkpath(m_root + "/file", 0777), -1);
    EXPECT_EQ(FileSystemUtils::mkpath(m_root + "/file/below", 0777), -1);
    EXPECT_FALSE(isDir(m_root + "/file/below"));
}

TEST_F(FileSystemUtilsTest, RemoveDirectoryDeletesTheTreeButNotWhatLinksPointAt)
{
    const std::string outside = m_root + "/outside";
    ASSERT_EQ(FileSystemUtils::mkpath(outside, 0777), 0);
    touch(outside + "/keep.txt");

    const std::string tree = m_root + "/tree";
    ASSERT_EQ(FileSystemUtils::mkpath(tree + "/x/y/z", 0777), 0);
    ASSERT_EQ(FileSystemUtils::mkpath(tree + "/empty", 0777), 0);
    touch(tree + "/top.txt");
    touch(tree + "/x/y/deep.txt");
    touch(tree + "/x/.hidden");
    // The tree holds a link to a directory outside, a link to a file outside and a dangling link;
    // removal must delete the links without following them.
    ASSERT_EQ(::symlink(outside.c_str(), (tree + "/x/link-to-dir").c_str()), 0);
    ASSERT_EQ(::symlink((outside + "/keep.txt").c_str(), (tree + "/link-to-file").c_str()), 0);
    ASSERT_EQ(::symlink("/nonexistent/target", (tree + "/dangling").c_str()), 0);

    EXPECT_EQ(FileSystemUtils::remove_directory(tree.c_str()), 0);
    EXPECT_FALSE(exists(tree));
    EXPECT_TRUE(exists(outside + "/keep.txt"));
}

TEST_F(FileSystemUtilsTest, RemoveDirectoryOfAMissingPathFails)
{
    // A missing path and a plain file both give -1, and the plain file is left in place.
    EXPECT_EQ(FileSystemUtils::remove_directory((m_root + "/missing").c_str()), -1);
    touch(m_root + "/plain");
    EXPECT_EQ(FileSystemUtils::remove_directory((m_root + "/plain").c_str()), -1);
    EXPECT_TRUE(exists(m_root + "/plain"));
}
