/*
 * Tests SimpleCFile reading at an absolute offset, or with -1 from the current position, reporting
 * its size and name, behaving once closed or after a failed open, and releasing its file
 * descriptor in the destructor. Fixture files are written into the folder named by
 * TESSELIN_TEST_OUTPUT_DIR.
 */
#include "core/SimpleCFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string writeTempFile(const std::string& name, const std::string& content)
{
    // The folder is created if needed; the error from mkdir when it already exists is ignored.
    const std::string folder = TESSELIN_TEST_OUTPUT_DIR;
    ::mkdir(folder.c_str(), 0755);
    const std::string path = folder + "/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(content.data(), 1, content.size(), file);
    std::fclose(file);
    return path;
}

int openDescriptorCount()
{
    int count = 0;
    // Counts open descriptors 0 to 1023 by asking fcntl for their flags, which fails on a closed
    // descriptor.
    for (int fd = 0; fd < 1024; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1) {
            ++count;
        }
    }
    return count;
}

} // namespace

TEST(SimpleCFile, ReadsAtPositionsAndReportsItsSizeAndName)
{
    const std::string path = writeTempFile("simplecfile.bin", "0123456789");
    SimpleCFile file;
    ASSERT_TRUE(file.openFile(path, "rb"));
    EXPECT_EQ(file.getFileSize(), 10);
    EXPECT_EQ(file.getFilename(), path);

    std::vector<uint8_t> buffer(16, 0);
    // Three bytes from offset 4 of "0123456789" are "456", and the next read with -1 goes on at 7.
    EXPECT_EQ(file.readData(buffer.data(), 3, 4), 3);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 3), "456");
    // -1 goes on from the current position.
    EXPECT_EQ(file.readData(buffer.data(), 2, -1), 2);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 2), "78");
    // A read past the end delivers what is there.
    EXPECT_EQ(file.readData(buffer.data(), 16, 8), 2);
    EXPECT_TRUE(file.setFilePosition(1));
    EXPECT_EQ(file.readData(buffer.data(), 1, -1), 1);
    EXPECT_EQ(buffer[0], '1');

    file.closeFile();
    file.closeFile(); // a second close does nothing
    // After close a read returns 0; after a failed open the size is -1 as well.
    EXPECT_EQ(file.readData(buffer.data(), 1, 0), 0);
}

TEST(SimpleCFile, MissingFileFailsToOpenAndCanStillBeClosed)
{
    SimpleCFile file;
    EXPECT_FALSE(file.openFile("/nonexistent/folder/none.map", "rb"));
    std::vector<uint8_t> buffer(4, 0);
    EXPECT_EQ(file.readData(buffer.data(), 4, 0), 0);
    EXPECT_EQ(file.getFileSize(), -1);
    file.closeFile();
}

TEST(SimpleCFile, DestructorClosesTheStream)
{
    const std::string path = writeTempFile("simplecfile-close.bin", "abc");
    const int before = openDescriptorCount();
    {
        SimpleCFile file;
        ASSERT_TRUE(file.openFile(path, "rb"));
        EXPECT_EQ(openDescriptorCount(), before + 1);
    }
    EXPECT_EQ(openDescriptorCount(), before);
}
