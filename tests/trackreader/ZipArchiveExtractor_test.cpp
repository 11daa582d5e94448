/*
 * Tests ZipArchiveExtractor on archives that ZipFixtureWriter builds in each test and, when
 * present, on KMZ files from the test data folder. The tree and contents helpers record a folder
 * as relative paths, with a trailing "/" for folders and "@" for links, so each test can compare
 * what extraction left on disk with an exact set. The checks cover which names pass
 * isSafeEntryName, nested extraction, refusal of bad names, links and lying sizes with nothing
 * written, count and size limits, links already in the target, all-or-nothing replacement, and
 * reading single entries into memory.
 */
#include "trackreader/ZipArchiveExtractor.h"
#include "trackreader/support/TempDirectory.h"
#include "trackreader/support/ZipFixtureWriter.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using TestSupport::TempDirectory;
using TestSupport::ZipFixtureWriter;

namespace {

// Every path below `dir`, relative, folders with a trailing "/", links with "@".
void listTree(const std::string& dir, const std::string& prefix, std::set<std::string>& out)
{
    // A folder that cannot be opened adds nothing, so a target that was never created reads as an
    // empty tree.
    DIR* d = ::opendir(dir.c_str());
    if (!d) {
        return;
    }
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        const std::string full = dir + "/" + name;
        // lstat keeps a link from being followed: it is listed as itself and never descended into,
        // so the walk stays inside dir.
        struct stat st {};
        ::lstat(full.c_str(), &st);
        if (S_ISLNK(st.st_mode)) {
            out.insert(prefix + name + "@");
        } else if (S_ISDIR(st.st_mode)) {
            out.insert(prefix + name + "/");
            // Recursion passes the grown prefix, so nested entries come out as paths relative to
            // the top folder.
            listTree(full, prefix + name + "/", out);
        } else {
            out.insert(prefix + name);
        }
    }
    ::closedir(d);
}

std::set<std::string> tree(const std::string& dir)
{
    std::set<std::string> out;
    listTree(dir, "", out);
    return out;
}

// The default mode 0100644 marks a regular file with 0644 permissions. The cases below pass
// 0120777 to mark a symbolic link, whose data is the link target.
ZipFixtureWriter::Entry entry(const std::string& name, const std::string& data, uint32_t mode = 0100644)
{
    ZipFixtureWriter::Entry e;
    e.name = name;
    e.data = data;
    e.unixMode = mode;
    return e;
}

} // namespace

TEST(ZipEntryNames, OnlyPlainRelativePathsAreSafe)
{
    // Only a whole ".." component is refused, with "\" treated as a separator as well as "/". A
    // backslash inside a name is otherwise allowed. A letter followed by a colon counts as a
    // drive, and any NUL byte refuses the name, even a trailing one.
    const struct {
        std::string name;
        bool safe;
    } cases[] = {
        {"doc.kml", true},
        {"styles/theme.xml", true},
        {"styles/", true},
        {"a/./b", true},
        {"..foo/bar..", true},
        {"a\\b.txt", true},
        {"", false},
        {"/x", false},
        {"\\x", false},
        {"C:x", false},
        {"c:\\windows\\x", false},
        {"..", false},
        {"../x", false},
        {"a/../../x", false},
        {"..\\..\\x", false},
        {"a\\..", false},
        {"a/..\\b", false},
        {std::string("a\0/../x", 7), false},
        {std::string("ok\0", 3), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ZipArchiveExtractor::isSafeEntryName(c.name), c.safe) << '"' << c.name << '"';
    }
}

TEST(ZipArchiveExtractor, ExtractsNestedFoldersWithAndWithoutFolderEntries)
{
    TempDirectory tmp;
    ZipFixtureWriter zip;
    zip.addDirectory("styles/");
    zip.addFile("styles/theme.xml", "<rendertheme/>");
    zip.addFile("styles/symbols/deep/a.svg", "<svg/>"); // no folder entries for these
    zip.addEntry([] {
        ZipFixtureWriter::Entry e;
        e.name = "win\\path.txt";
        e.data = std::string(200000, 'w'); // several deflate blocks and read chunks
        e.deflate = true;
        return e;
    }());
    zip.addFile(".hidden", "h");
    zip.addFile("__MACOSX/._theme.xml", "m");
    ASSERT_TRUE(zip.writeTo(tmp.file("a.zip")));

    const std::string target = tmp.file("out/nested"); // created, no trailing slash
    // false keeps hidden entries; the target and its missing parent "out" are created.
    ASSERT_TRUE(ZipArchiveExtractor::extractArchiveToDirectory(tmp.file("a.zip"), target, false));
    // "win\path.txt" lands as win/path.txt, so a backslash becomes a folder separator on
    // extraction. Folders missing from the archive are created along the way.
    EXPECT_EQ(tree(target), (std::set<std::string>{"styles/", "styles/theme.xml", "styles/symbols/",
                                                   "styles/symbols/deep/", "styles/symbols/deep/a.svg", "win/",
                                                   "win/path.txt", ".hidden", "__MACOSX/", "__MACOSX/._theme.xml"}));
    EXPECT_EQ(TestSupport::readWholeFile(target + "/styles/theme.xml"), "<rendertheme/>");
    EXPECT_EQ(TestSupport::readWholeFile(target + "/win/path.txt"), std::string(200000, 'w'));

    const std::string skipped = tmp.file("skipped/");
    // With true, ".hidden" and the "__MACOSX" folder are left out while ordinary entries still
    // land. The target is given here with a trailing slash.
    ASSERT_TRUE(ZipArchiveExtractor::extractArchiveToDirectory(tmp.file("a.zip"), skipped, true));
    EXPECT_EQ(tree(skipped).count(".hidden"), 0u);
    EXPECT_EQ(tree(skipped).count("__MACOSX/"), 0u);
    EXPECT_EQ(tree(skipped).count("styles/theme.xml"), 1u);
}

TEST(ZipArchiveExtractor, HostileArchivesWriteNothingAnywhere)
{
    struct Case {
        const char* label;
        std::vector<ZipFixtureWriter::Entry> entries;
    };
    // Only 300 real bytes, but a declared size of 4294967294, so the declared size alone must be
    // enough for a refusal.
    ZipFixtureWriter::Entry bomb = entry("bomb.bin", std::string(300, 'b'));
    bomb.deflate = true;
    bomb.declaredSize = 4294967294LL;
    // Several cases put a good entry before the bad one. The expected empty target shows that the
    // good entry is not kept either.
    const std::vector<Case> cases = {
        {"parent", {entry("good.txt", "g"), entry("../x", "evil")}},
        {"deep parent", {entry("a/b/../../../x", "evil")}},
        {"absolute", {entry("good.txt", "g"), entry("/x", "evil")}},
        {"backslash parent", {entry("..\\..\\x", "evil")}},
        {"drive", {entry("C:\\x", "evil")}},
        {"empty name", {entry("", "evil")}},
        {"symlink", {entry("link", "/etc", 0120777), entry("link/passwd", "evil")}},
        {"symlink alone", {entry("good.txt", "g"), entry("alone", "../..", 0120777)}},
        {"declared bomb", {entry("good.txt", "g"), bomb}},
    };
    for (const Case& c : cases) {
        TempDirectory tmp;
        ZipFixtureWriter zip;
        for (const auto& e : c.entries) {
            zip.addEntry(e);
        }
        ASSERT_TRUE(zip.writeTo(tmp.file("hostile.zip")));
        // A target two levels down that does not exist yet. After a refusal the target and its
        // parents exist but are empty, and nothing else appears in tmp.
        const std::string target = tmp.file("a/b/target");
        EXPECT_FALSE(ZipArchiveExtractor::extractArchiveToDirectory(tmp.file("hostile.zip"), target, false)) << c.label;
        EXPECT_TRUE(tree(target).empty()) << c.label;
        EXPECT_EQ(tree(tmp.path()), (std::set<std::string>{"hostile.zip", "a/", "a/b/", "a/b/target/"})) << c.label;
    }
    // The absolute entry "/x" must not have been written at the file system root.
    EXPECT_NE(::access("/x", F_OK), 0);
}

TEST(ZipArchiveExtractor, LimitsHoldAgainstTheBytesThatReallyUnpack)
{
    TempDirectory tmp;
    // The size fields claim 10 bytes; the data inflates to 100,000.
    ZipFixtureWriter::Entry liar = entry("liar.bin", std::string(100000, 'L'));
    liar.deflate = true;
    liar.declaredSize = 10;
    ZipFixtureWriter zip;
    zip.addEntry(liar);
    ASSERT_TRUE(zip.writeTo(tmp.file("liar.zip")));

    // Only maxEntrySize is lowered; the other limits keep their defaults.
    ZipArchiveExtractor::Limits limits;
    limits.maxEntrySize = 1000;
    EXPECT_FALSE(ZipArchiveExtractor::extractArchiveToDirectory(tmp.file("liar.zip"), tmp.file("out"), false, limits));
    EXPECT_TRUE(tree(tmp.file("out")).empty()) << "a half-written file is removed";
    std::string data;
    // The cap is passed as the last argument; reading must stop within it instead of trusting the
    // 10-byte claim.
    EXPECT_FALSE(ZipArchiveExtractor::readEntryToMemory(tmp.file("liar.zip"), "liar.bin", data, 1000));
    EXPECT_LE(data.size(), 1000u);

    ZipFixtureWriter many;
    for (int i = 0; i < 5; ++i) {
        many.addFile("f" + std::to_string(i), std::string(100, 'x'));
    }
    ASSERT_TRUE(many.writeTo(tmp.file("many.zip")));
    // Five 100-byte entries, 500 bytes in all. A limit equal to the real amount passes, and one
    // less on any single limit fails.
    const struct {
        uint64_t entries, entrySize, total;
        bool ok;
    } limitCases[] = {
        {5, 100, 500, true},
        {4, 100, 500, false},
        {5, 99, 500, false},
        {5, 100, 499, false},
    };
    for (const auto& c : limitCases) {
        // A fresh output folder for each case, so an earlier extraction cannot affect the next.
        TempDirectory out;
        limits.maxEntries = c.entries;
        limits.maxEntrySize = c.entrySize;
        limits.maxTotalSize = c.total;
        EXPECT_EQ(ZipArchiveExtractor::extractArchiveToDirectory(tmp.file("many.zip"), out.path(), false, limits), c.ok)
            << c.entries << " " << c.entrySize << " " << c.total;
    }
}

TEST(ZipArchiveExtractor, DoesNotWriteThroughLinksInTheTarget)
{
    TempDirectory tmp;
    ASSERT_EQ(::mkdir(tmp.file("elsewhere").c_str(), 0777), 0);
    ASSERT_EQ(::mkdir(tmp.file("target").c_str(), 0777), 0);
    ASSERT_EQ(::symlink(tmp.file("elsewhere").c_str(), tmp.file("target/dir").c_str()), 0);
    // target/dir points at a real folder outside the target, and target/file points at a file
    // outside that does not yet exist.
    ASSERT_EQ(::symlink(tmp.file("elsewhere/file").c_str(), tmp.file("target/file").c_str()), 0);

    // Deeper entries must not even create empty folders through the link.
    for (const char* name : {"dir/x.txt", "file", "dir/sub/x.txt", "dir/sub/deeper/"}) {
        ZipFixtureWriter zip;
        zip.addFile(name, "evil");
        ASSERT_TRUE(zip.writeTo(tmp.file("a.zip")));
        EXPECT_FALSE(ZipArchiveExtractor::extractArchiveToDirectory(tmp.file("a.zip"), tmp.file("target"), false)) << name;
        EXPECT_TRUE(tree(tmp.file("elsewhere")).empty()) << name;
    }
    // A folder entry alone, with no file data, is refused through the link too.
    ZipFixtureWriter zip;
    zip.addDirectory("dir/sub/");
    ASSERT_TRUE(zip.writeTo(tmp.file("a.zip")));
    EXPECT_FALSE(ZipArchiveExtractor::extractArchiveToDirectory(tmp.file("a.zip"), tmp.file("target"), false));
    EXPECT_TRUE(tree(tmp.file("elsewhere")).empty());

    // A link that stays inside the target is a folder like any other.
    ASSERT_EQ(::mkdir(tmp.file("target/real").c_str(), 0777), 0);
    // A relative link resolving to target/real. Extraction follows it and writes into the real
    // folder.
    ASSERT_EQ(::symlink("real", tmp.file("target/inside").c_str()), 0);
    ZipFixtureWriter inside;
    inside.addFile("inside/sub/x.txt", "fine");
    ASSERT_TRUE(inside.writeTo(tmp.file("b.zip")));
    EXPECT_TRUE(ZipArchiveExtractor::extractArchiveToDirectory(tmp.file("b.zip"), tmp.file("target"), false));
    EXPECT_EQ(TestSupport::readWholeFile(tmp.file("target/real/sub/x.txt")), "fine");
}

// Contents of the files below `dir`, by relative path.
static std::map<std::string, std::string> contents(const std::string& dir)
{
    std::map<std::string, std::string> files;
    for (const std::string& path : tree(dir)) {
        // Folders and links are skipped, so only regular files have their data compared.
        if (path.back() != '/' && path.back() != '@') {
            files[path] = TestSupport::readWholeFile(dir + "/" + path);
        }
    }
    return files;
}

// All or nothing: an archive that fails part-way (a bad checksum in a later entry), or
// whose entries would replace a folder or a file by the other, leaves the target as it
// was; a sound one replaces files of the same name and adds the rest.
TEST(ZipArchiveExtractor, AFailurePartWayLeavesTheTargetAsItWas)
{
    TempDirectory tmp;
    const std::string target = tmp.file("styles");
    ASSERT_EQ(::mkdir(target.c_str(), 0777), 0);
    ASSERT_EQ(::mkdir((target + "/old").c_str(), 0777), 0);
    ASSERT_TRUE(TestSupport::writeWholeFile(target + "/theme.xml", "old theme"));
    ASSERT_TRUE(TestSupport::writeWholeFile(target + "/old/kept.svg", "kept"));
    // Snapshot of the target's paths and file contents, to compare after each failed extraction.
    const std::set<std::string> before = tree(target);
    const std::map<std::string, std::string> beforeContents = contents(target);

    // Builds theme.xml, then a folder with a.svg in it, then symbols/b.svg last. brokenLast gives
    // the last entry a wrong checksum, so the failure comes only after earlier entries have
    // unpacked. folderName "theme.xml" puts a folder where the target has a file.
    const auto archive = [](bool brokenLast, const std::string& folderName) {
        ZipFixtureWriter zip;
        zip.addFile("theme.xml", "new theme");
        zip.addDirectory(folderName + "/");
        zip.addFile(folderName + "/a.svg", "<svg/>");
        ZipFixtureWriter::Entry last = entry("symbols/b.svg", "<svg>b</svg>");
        last.wrongChecksum = brokenLast;
        zip.addEntry(last);
        return zip;
    };
    const struct {
        const char* label;
        ZipFixtureWriter zip;
    } failing[] = {
        {"bad checksum in the last entry", archive(true, "symbols")},
        {"a folder where a file is", archive(false, "theme.xml")},
        {"a file where a folder is", [] {
             ZipFixtureWriter zip;
             zip.addFile("a.svg", "a");
             zip.addFile("old", "no folder");
             return zip;
         }()},
    };
    for (const auto& c : failing) {
        ASSERT_TRUE(c.zip.writeTo(tmp.file("a.zip")));
        EXPECT_FALSE(ZipArchiveExtractor::extractArchiveToDirectory(tmp.file("a.zip"), target, false)) << c.label;
        EXPECT_EQ(tree(target), before) << c.label;
        EXPECT_EQ(contents(target), beforeContents) << c.label;
    }

    // A sound archive replaces theme.xml and adds symbols/, while old/ and old/kept.svg stay.
    ASSERT_TRUE(archive(false, "symbols").writeTo(tmp.file("a.zip")));
    ASSERT_TRUE(ZipArchiveExtractor::extractArchiveToDirectory(tmp.file("a.zip"), target, false));
    EXPECT_EQ(tree(target), (std::set<std::string>{"theme.xml", "old/", "old/kept.svg", "symbols/", "symbols/a.svg",
                                                   "symbols/b.svg"}))
        << "nothing of the unpacking is left over";
    EXPECT_EQ(TestSupport::readWholeFile(target + "/theme.xml"), "new theme");
    EXPECT_EQ(TestSupport::readWholeFile(target + "/symbols/b.svg"), "<svg>b</svg>");
}

TEST(ZipArchiveExtractor, ReadsSingleEntriesIntoMemory)
{
    TempDirectory tmp;
    ZipFixtureWriter zip;
    zip.addDirectory("files/");
    zip.addFile("files/a.kml", "<kml/>");
    ZipFixtureWriter::Entry packed = entry("doc.kml", std::string(70000, 'd'));
    packed.deflate = true;
    zip.addEntry(packed);
    ASSERT_TRUE(zip.writeTo(tmp.file("a.kmz")));

    std::vector<std::string> names;
    ASSERT_TRUE(ZipArchiveExtractor::listEntries(tmp.file("a.kmz"), names));
    // Entries are listed in archive order, folder entries included.
    EXPECT_EQ(names, (std::vector<std::string>{"files/", "files/a.kml", "doc.kml"}));
    std::string data;
    ASSERT_TRUE(ZipArchiveExtractor::readEntryToMemory(tmp.file("a.kmz"), "doc.kml", data));
    EXPECT_EQ(data, std::string(70000, 'd'));
    ASSERT_TRUE(ZipArchiveExtractor::readEntryToMemory(tmp.file("a.kmz"), "files/a.kml", data));
    EXPECT_EQ(data, "<kml/>");
    EXPECT_FALSE(ZipArchiveExtractor::readEntryToMemory(tmp.file("a.kmz"), "missing.kml", data));
    // 69999 is one byte under the 70000-byte entry, so the read is refused.
    EXPECT_FALSE(ZipArchiveExtractor::readEntryToMemory(tmp.file("a.kmz"), "doc.kml", data, 69999));

    // Plain text is no archive, and a missing archive fails extraction.
    TestSupport::writeWholeFile(tmp.file("not.zip"), "this is no archive");
    EXPECT_FALSE(ZipArchiveExtractor::listEntries(tmp.file("not.zip"), names));
    EXPECT_FALSE(ZipArchiveExtractor::readEntryToMemory(tmp.file("not.zip"), "doc.kml", data));
    EXPECT_FALSE(ZipArchiveExtractor::extractArchiveToDirectory(tmp.file("missing.zip"), tmp.file("o"), false));
}

TEST(ZipArchiveExtractor, OutsideKmzFilesOpenOrFailCleanly)
{
    // Unlike trackTestDataDir, the folder is checked here by read access.
    const std::string dir = std::string(TESSELIN_TESTDATA_DIR) + "/tracks";
    if (::access(dir.c_str(), R_OK) != 0) {
        GTEST_SKIP() << "test data folder " << dir << " is absent";
    }
    const struct {
        const char* file;
        bool lists;
        const char* mustRead; // an entry that must unpack, or nullptr
    } cases[] = {
        {"libkml-doc.kmz", true, "doc.kml"},
        {"libkml-hier.kmz", true, "doc.kml"},
        {"libkml-multikml-nodoc.kmz", true, nullptr},
        {"libkml-nokml.kmz", true, nullptr},
        {"libkml-bad-pk-data.kmz", true, nullptr},
        {"libkml-bad-too-large.kmz", true, nullptr},
        {"libkml-overflow_bad_offset.kmz", false, nullptr},
        {"libkml-overflow_unzReadCurrentFile.kmz", false, nullptr},
    };
    for (const auto& c : cases) {
        const std::string path = dir + "/" + c.file;
        std::vector<std::string> names;
        const bool listed = ZipArchiveExtractor::listEntries(path, names);
        // Listing success is required only where lists is true; the other files may list or fail.
        if (c.lists) {
            EXPECT_TRUE(listed) << c.file;
        }
        for (const std::string& name : names) {
            std::string data;
            ZipArchiveExtractor::readEntryToMemory(path, name, data); // must not crash or over-allocate
            EXPECT_LE(data.size(), ZipArchiveExtractor::kMaxInMemoryEntrySize);
        }
        if (c.mustRead) {
            std::string data;
            EXPECT_TRUE(ZipArchiveExtractor::readEntryToMemory(path, c.mustRead, data)) << c.file;
            EXPECT_NE(data.find("<"), std::string::npos) << c.file;
        }
        TempDirectory out;
        // Extraction may fail here, but anything it writes must sit under x/.
        ZipArchiveExtractor::extractArchiveToDirectory(path, out.file("x"), false);
        std::set<std::string> written = tree(out.path());
        for (const std::string& p : written) {
            EXPECT_EQ(p.compare(0, 2, "x/"), 0) << c.file << ": " << p;
        }
    }
    std::string data;
    // This entry in the oversized archive must be refused even when named directly.
    EXPECT_FALSE(ZipArchiveExtractor::readEntryToMemory(dir + "/libkml-bad-too-large.kmz", "hello.kml", data));
}
