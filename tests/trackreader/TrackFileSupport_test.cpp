/*
 * Checks the text and file helpers that the track readers and writers share. appendEscaped turns
 * text into escaped markup, replacing ill-formed UTF-8 and dropping control characters other than
 * tab, and appendLimited caps element text at kMaxElementText without splitting a character.
 * writeFile is expected to replace a file only once the new content is fully written. The
 * FileSizeLimit guard lowers the process file-size limit so that a write fails part-way, letting a
 * test see that the old file and the folder listing stay as they were.
 */
#include "trackreader/TrackFileSupport.h"
#include "trackreader/support/TempDirectory.h"

#include <gtest/gtest.h>

#include <csignal>
#include <dirent.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using MapTrack::TrackFileSupport;
using TestSupport::TempDirectory;

namespace {

// The bytes expected in place of rejected input. A cut-off sequence becomes one copy, while
// overlong, surrogate and out-of-range sequences become one copy per input byte, as the cases
// below show.
const std::string kReplacement = "\xEF\xBF\xBD";

// Escapes into an empty string, so each case compares the whole output.
std::string escaped(const std::string& text)
{
    std::string out;
    TrackFileSupport::appendEscaped(out, text);
    return out;
}

// Every name in dir except "." and "..", in readdir order. A folder that cannot be opened gives an
// empty list.
std::vector<std::string> folderEntries(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        ::closedir(d);
    }
    return names;
}

// Makes every write beyond `bytes` fail (EFBIG) while alive, as a full disk would.
class FileSizeLimit {
public:
    // SIGXFSZ is ignored before the soft limit is lowered, so an over-limit write fails with an
    // error instead of ending the process. Only rlim_cur changes; the hard limit is kept.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = m_old;
        limit.rlim_cur = bytes;
        active = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    // Restores the earlier limit and signal handler, so later tests write without the cap.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    // False when setrlimit refused the new limit; the test then skips rather than passing without
    // a cap in force.
    bool active = false;

private:
    struct rlimit m_old {};
    void (*m_oldHandler)(int) = nullptr;
};

} // namespace

TEST(TrackFileText, IllFormedUtf8BecomesReplacementCharacters)
{
    // In the "ASCII and markup" case the markup characters come out as entities. In the last case
    // tab is the only control byte kept.
    const struct {
        const char* label;
        std::string in;
        std::string out;
    } cases[] = {
        {"ASCII and markup", "a<b&c>", "a&lt;b&amp;c&gt;"},
        {"well-formed of every length", "\xC3\xBC \xE2\x82\xAC \xF0\x9F\x97\xBA \xEF\xBF\xBD",
         "\xC3\xBC \xE2\x82\xAC \xF0\x9F\x97\xBA \xEF\xBF\xBD"},
        {"stray bytes", "a\xFF" "b\x80" "c", "a" + kReplacement + "b" + kReplacement + "c"},
        {"Latin-1 name", "M\xFCnchen", "M" + kReplacement + "nchen"},
        {"cut sequence in the middle", "\xE2\x82" "x", kReplacement + "x"},
        {"cut sequence at the end", "x\xF0\x9F\x97", "x" + kReplacement},
        {"overlong slash", "\xC0\xAF", kReplacement + kReplacement},
        {"overlong three-byte", "\xE0\x80\xAF", kReplacement + kReplacement + kReplacement},
        {"surrogate", "\xED\xA0\x80", kReplacement + kReplacement + kReplacement},
        {"above U+10FFFF", "\xF4\x90\x80\x80", kReplacement + kReplacement + kReplacement + kReplacement},
        {"non-characters U+FFFE and U+FFFF", "\xEF\xBF\xBE\xEF\xBF\xBF", kReplacement + kReplacement},
        {"control characters dropped", std::string("a\x01\tb\x1F", 5), "a\tb"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(escaped(c.in), c.out) << c.label;
    }
}

TEST(TrackFileText, LimitedTextKeepsWholeCharacters)
{
    const size_t max = TrackFileSupport::kMaxElementText;
    std::string text(max - 1, 'a');
    // Starting one byte below the cap: the two-byte character is refused whole and the size stays
    // the same. A one-byte append still fits, and once at the cap every further append fails.
    EXPECT_FALSE(TrackFileSupport::appendLimited(text, "\xC3\xBC", 2)) << "a two-byte character does not fit";
    EXPECT_EQ(text.size(), max - 1);
    EXPECT_TRUE(TrackFileSupport::appendLimited(text, "b", 1));
    EXPECT_EQ(text.size(), max);
    EXPECT_FALSE(TrackFileSupport::appendLimited(text, "c", 1));
    EXPECT_EQ(text.size(), max);

    // Six-byte pieces are appended until one is refused. A size that is a multiple of three, with
    // nothing replaced on escaping, shows that no three-byte character was cut at the cap.
    std::string euros;
    const std::string piece = "\xE2\x82\xAC\xE2\x82\xAC";
    while (TrackFileSupport::appendLimited(euros, piece.data(), piece.size())) {
    }
    EXPECT_LE(euros.size(), max);
    EXPECT_EQ(euros.size() % 3, 0u);
    EXPECT_EQ(escaped(euros).find(kReplacement), std::string::npos);
}

TEST(TrackFileWriting, ReplacesTheOldFileOnlyWhenTheNewOneIsComplete)
{
    TempDirectory tmp;
    const std::string path = tmp.file("track.gpx");
    ASSERT_TRUE(TestSupport::writeWholeFile(path, "old content"));
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);

    // 64 KiB is far past the 1024-byte cap, so this write must fail part-way.
    const std::string large(64 * 1024, 'x');
    {
        FileSizeLimit limit(1024);
        if (!limit.active) {
            GTEST_SKIP() << "cannot limit the file size";
        }
        EXPECT_FALSE(TrackFileSupport::writeFile(path, large));
    }
    // The old content and a single folder entry show that the failed write touched neither the
    // file nor the folder.
    EXPECT_EQ(TestSupport::readWholeFile(path), "old content");
    EXPECT_EQ(folderEntries(tmp.path()), std::vector<std::string>{"track.gpx"}) << "no temporary file left";

    ASSERT_TRUE(TrackFileSupport::writeFile(path, large));
    EXPECT_EQ(TestSupport::readWholeFile(path), large);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The 0640 mode set before the writes is expected to survive the replacement.
    EXPECT_EQ(info.st_mode & 07777, 0640u) << "the old file's permissions stay";
    EXPECT_EQ(folderEntries(tmp.path()), std::vector<std::string>{"track.gpx"});

    // A missing parent folder, a folder as the target and an empty path all fail.
    EXPECT_FALSE(TrackFileSupport::writeFile(tmp.file("missing/track.gpx"), "x"));
    EXPECT_FALSE(TrackFileSupport::writeFile(tmp.path(), "x")) << "a folder is not replaced";
    EXPECT_FALSE(TrackFileSupport::writeFile("", "x"));
}

TEST(TrackFileWriting, ALinkKeepsPointingAtTheRewrittenFile)
{
    TempDirectory tmp;
    ASSERT_EQ(::mkdir(tmp.file("real").c_str(), 0777), 0);
    ASSERT_TRUE(TestSupport::writeWholeFile(tmp.file("real/track.kml"), "old"));
    // The link is relative and resolves inside tmp. writeFile must write to real/track.kml and
    // leave link.kml a link rather than a plain file.
    ASSERT_EQ(::symlink("real/track.kml", tmp.file("link.kml").c_str()), 0);

    ASSERT_TRUE(TrackFileSupport::writeFile(tmp.file("link.kml"), "new"));
    struct stat info {};
    ASSERT_EQ(::lstat(tmp.file("link.kml").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(TestSupport::readWholeFile(tmp.file("real/track.kml")), "new");
}
