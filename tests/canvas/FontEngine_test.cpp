// The process-wide font faces and the font provider.

#include "canvas/FontEngineFreetype.h"
#include "canvas/StandardFontProvider.h"
#include "support/SurfaceTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using MapRenderTheme::RenderDefs;

namespace {

// Font file name that every engine test resolves through SurfaceTest::fontPath; the fixture skips
// each test when this file is absent.
const std::string kEngineSans = "DejaVuSans.ttf";

// Many names for one font file, so that each is opened as a face of its own.
class FontLinks {
public:
    // Makes a fresh temporary directory and, inside it, count symbolic links named tag followed by
    // the index and ".ttf", all pointing at the same sans font. If mkdtemp fails, no paths are
    // recorded; if any symlink fails, the recorded list is cleared. In both cases ok(count)
    // reports false.
    FontLinks(const std::string& tag, int count)
    {
        // mkdtemp rewrites the trailing X characters in place, so the pattern must be a writable
        // array rather than a string literal.
        char pattern[] = "/tmp/tesselin-fonts-XXXXXX";
        const char* dir = ::mkdtemp(pattern);
        if (dir == nullptr) {
            return;
        }
        m_dir = dir;
        const std::string target = SurfaceTest::fontPath(kEngineSans);
        for (int i = 0; i < count; ++i) {
            const std::string link = m_dir + "/" + tag + std::to_string(i) + ".ttf";
            // Each link is a different path string for one font file, so the engine opens a
            // separate shared face per link. The eviction tests rely on this to fill the table
            // from a single font.
            if (::symlink(target.c_str(), link.c_str()) != 0) {
                m_paths.clear();
                return;
            }
            m_paths.push_back(link);
        }
    }
    // Removes each link before the directory, since rmdir only removes an empty directory.
    ~FontLinks()
    {
        for (const std::string& p : m_paths) {
            ::unlink(p.c_str());
        }
        if (!m_dir.empty()) {
            ::rmdir(m_dir.c_str());
        }
    }
    // True only when all requested links exist; callers assert on this before indexing with
    // operator[].
    bool ok(int count) const { return int(m_paths.size()) == count; }
    // No bounds check: i must be below the number of links actually created.
    const char* operator[](int i) const { return m_paths[std::size_t(i)].c_str(); }

private:
    std::string m_dir;
    std::vector<std::string> m_paths;
};

class FontEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!SurfaceTest::fileExists(SurfaceTest::fontPath(kEngineSans))) {
            GTEST_SKIP() << "fonts directory not provided: " << SurfaceTest::fontPath("");
        }
    }

    // Snapshot of the process-wide face table, read slot by slot through sharedFaceCount and
    // sharedFaceName. The eviction tests compare this order with the order in which files were
    // loaded.
    static std::vector<std::string> tableNames()
    {
        std::vector<std::string> names;
        for (unsigned i = 0; i < FontEngineFreetype::sharedFaceCount(); ++i) {
            names.push_back(FontEngineFreetype::sharedFaceName(i));
        }
        return names;
    }
};

// Returns the pixel height of the prepared glyph's bounds (y2 - y1) at the engine's current size.
// Returns -1 when prepare_glyph fails, so every "greater than" check on the result also catches a
// failed preparation.
int glyphHeight(FontEngineFreetype& engine, unsigned code)
{
    if (!engine.prepare_glyph(code)) {
        return -1;
    }
    return engine.bounds().y2 - engine.bounds().y1;
}

} // namespace

// Two engines loading the same path must share one table slot: the face count does not grow and
// the user count reaches 2. Each engine keeps its own rendering mode, and the surviving engine
// still draws after the other is destroyed.
TEST_F(FontEngineTest, EnginesLoadingOneFileShareOneFace)
{
    const std::string path = SurfaceTest::fontPath(kEngineSans);
    // Held through unique_ptr so that reset() can destroy it mid-test and show the user count
    // dropping from 2 to 1.
    auto first = std::make_unique<FontEngineFreetype>(32);
    // The library is expected to be set up once an engine is constructed, before any font is
    // loaded.
    EXPECT_TRUE(FontEngineFreetype::libraryInitialized());
    ASSERT_TRUE(first->load_font(path.c_str(), 0, agg::glyph_ren_outline));
    const unsigned count = FontEngineFreetype::sharedFaceCount();
    const int slot = first->find_face(path.c_str());
    ASSERT_GE(slot, 0);

    FontEngineFreetype second(32);
    ASSERT_TRUE(second.load_font(path.c_str(), 0, agg::glyph_ren_agg_gray8));
    EXPECT_EQ(FontEngineFreetype::sharedFaceCount(), count);
    EXPECT_EQ(second.find_face(path.c_str()), slot);
    // The count of engines using the slot; both first and second hold it here.
    EXPECT_EQ(FontEngineFreetype::sharedFaceUsers(unsigned(slot)), 2u);
    EXPECT_STREQ(second.name(), path.c_str());
    // The second engine asked for gray8 rendering while the first asked for outline, so the
    // rendering mode belongs to the engine, not to the shared face.
    EXPECT_EQ(second.glyph_rendering(), agg::glyph_ren_agg_gray8);

    first.reset();
    EXPECT_EQ(FontEngineFreetype::sharedFaceUsers(unsigned(slot)), 1u);
    second.height(16);
    EXPECT_GT(glyphHeight(second, 'H'), 5);
    // The gray8 rendering mode chosen at load time determines the glyph data type.
    EXPECT_EQ(second.data_type(), agg::glyph_data_gray8);
}

// One engine loads 33 distinct paths in turn, and the table never exceeds 32 faces. Afterwards the
// table holds links 1 to 32 in load order: the oldest path, links[0], was the one closed.
TEST_F(FontEngineTest, TheThirtyThirdFileClosesTheOldestFace)
{
    FontLinks links("evict", 33);
    ASSERT_TRUE(links.ok(33));
    FontEngineFreetype engine(32);
    for (int i = 0; i < 33; ++i) {
        ASSERT_TRUE(engine.load_font(links[i], 0, agg::glyph_ren_outline)) << i;
        ASSERT_LE(FontEngineFreetype::sharedFaceCount(), 32u);
    }
    std::vector<std::string> expected;
    for (int i = 1; i < 33; ++i) {
        expected.push_back(links[i]);
    }
    EXPECT_EQ(tableNames(), expected);

    // The first file is opened anew at the end.
    ASSERT_TRUE(engine.load_font(links[0], 0, agg::glyph_ren_outline));
    // Reloading links[0] closes the now-oldest links[1] and appends links[0]. The expected order
    // goes from [1..32] to [2..32, 0].
    expected.erase(expected.begin());
    expected.push_back(links[0]);
    EXPECT_EQ(tableNames(), expected);
    // Drawing after the reload shows that the reopened face is fully usable, not just listed.
    engine.height(20);
    EXPECT_GT(glyphHeight(engine, 'H'), 10);
}

// holder keeps links[0] in use while loader walks through links 1 to 39. Forty files share 32
// slots, so the table should end with links[0] plus links[9] to links[39] (1 + 31 faces), and
// links[1] to links[8] should be closed.
TEST_F(FontEngineTest, AFaceInUseIsNeverClosed)
{
    FontLinks links("inuse", 40);
    ASSERT_TRUE(links.ok(40));
    FontEngineFreetype holder(32);
    ASSERT_TRUE(holder.load_font(links[0], 0, agg::glyph_ren_outline));
    holder.height(20);

    FontEngineFreetype loader(32);
    for (int i = 1; i < 40; ++i) {
        ASSERT_TRUE(loader.load_font(links[i], 0, agg::glyph_ren_outline)) << i;
    }
    EXPECT_EQ(FontEngineFreetype::sharedFaceCount(), 32u);
    EXPECT_GE(holder.find_face(links[0]), 0);
    EXPECT_LT(holder.find_face(links[1]), 0); // the oldest face nobody uses went instead
    // Drawing from the kept face still works (a closed face would be a use after free).
    EXPECT_GT(glyphHeight(holder, 'H'), 10);
    EXPECT_GT(glyphHeight(holder, 'g'), 10);
}

TEST_F(FontEngineTest, LimitsAreClampedToTheTable)
{
    // One more file than the table holds, so the last load must either evict a face or fail.
    const int files = int(FontEngineFreetype::kFaceTableSize) + 1;
    FontLinks links("limit", files);
    ASSERT_TRUE(links.ok(files));

    {
        // The constructor value exceeds the table size, yet the face count must still stay within
        // kFaceTableSize.
        FontEngineFreetype greedy(1000);
        for (int i = 0; i < files; ++i) {
            ASSERT_TRUE(greedy.load_font(links[i], 0, agg::glyph_ren_outline)) << i;
            ASSERT_LE(FontEngineFreetype::sharedFaceCount(), FontEngineFreetype::kFaceTableSize);
        }
    }

    // With every face of a full table in use, a further file fails cleanly.
    std::vector<std::unique_ptr<FontEngineFreetype>> holders;
    // Each holder engine keeps one distinct face in use, so the table ends full with every slot in
    // use.
    for (int i = 0; i < files - 1; ++i) {
        holders.push_back(std::make_unique<FontEngineFreetype>(1000));
        ASSERT_TRUE(holders.back()->load_font(links[i], 0, agg::glyph_ren_outline)) << i;
    }
    ASSERT_EQ(FontEngineFreetype::sharedFaceCount(), FontEngineFreetype::kFaceTableSize);
    FontEngineFreetype late(1000);
    // No face is free to close, so the load must fail, leave the engine without a face and set a
    // non-zero error.
    EXPECT_FALSE(late.load_font(links[files - 1], 0, agg::glyph_ren_outline));
    EXPECT_FALSE(late.has_face());
    EXPECT_NE(late.last_error(), 0);

    // Destroying the sixth holder leaves the face of links[5] with no users; it becomes the only
    // face that can be closed.
    holders.erase(holders.begin() + 5);
    EXPECT_TRUE(late.load_font(links[files - 1], 0, agg::glyph_ren_outline));
    // The late load succeeded by closing exactly that face, so links[5] is no longer found.
    EXPECT_LT(late.find_face(links[5]), 0);
}

TEST_F(FontEngineTest, UnreadableFilesLeaveNoFaceSelected)
{
    ::mkdir(TESSELIN_TEST_OUTPUT_DIR, 0755);
    const std::string notAFont = std::string(TESSELIN_TEST_OUTPUT_DIR) + "/engine-not-a-font.ttf";
    // If the file cannot be written, the case becomes a second missing file, which must fail the
    // same way.
    if (FILE* f = std::fopen(notAFont.c_str(), "wb")) {
        std::fputs("plain text", f);
        std::fclose(f);
    }
    FontEngineFreetype engine;
    ASSERT_TRUE(engine.load_font(SurfaceTest::fontPath(kEngineSans).c_str(), 0, agg::glyph_ren_outline));
    for (const std::string& path : {std::string("/nonexistent/font.ttf"), notAFont}) {
        const unsigned count = FontEngineFreetype::sharedFaceCount();
        EXPECT_FALSE(engine.load_font(path.c_str(), 0, agg::glyph_ren_outline)) << path;
        EXPECT_NE(engine.last_error(), 0);
        EXPECT_FALSE(engine.has_face());
        // The check allows the count to drop but not to grow by an entry for the failed file.
        EXPECT_LE(FontEngineFreetype::sharedFaceCount(), count);
        EXPECT_LT(engine.find_face(path.c_str()), 0);
        EXPECT_FALSE(engine.prepare_glyph('A'));
        EXPECT_FALSE(engine.height(12));
    }
}

// The character size belongs to a shared face; an engine must not prepare glyphs at the
// size another engine set in between.
TEST_F(FontEngineTest, EachEngineDrawsAtItsOwnSize)
{
    // Both engines share one face. Sizing and drawing alternate between them to check that each
    // engine reapplies its own size before preparing a glyph.
    const std::string path = SurfaceTest::fontPath(kEngineSans);
    FontEngineFreetype small;
    FontEngineFreetype large;
    ASSERT_TRUE(small.load_font(path.c_str(), 0, agg::glyph_ren_outline));
    ASSERT_TRUE(large.load_font(path.c_str(), 0, agg::glyph_ren_outline));
    small.height(10);
    large.height(40);
    const int smallH = glyphHeight(small, 'H');
    const int largeH = glyphHeight(large, 'H');
    // Size 40 is four times size 10, so the H heights should be about four to one. For example, a
    // small height of 7 must give a large height between 24 and 32.
    EXPECT_NEAR(largeH, 4 * smallH, 4);
    // Drawn again after the large engine set size 40 on the shared face, the small engine must
    // still give its own height.
    EXPECT_EQ(glyphHeight(small, 'H'), smallH);
    // Captured so the next checks can show that reapplying an unchanged size counts as no change
    // to the engine's font.
    const std::string signature = small.font_signature();
    const int stamp = small.change_stamp();
    EXPECT_EQ(glyphHeight(large, 'I'), largeH);
    EXPECT_EQ(glyphHeight(small, 'I'), smallH);
    // Re-applying the size does not invalidate glyph caches.
    EXPECT_EQ(small.font_signature(), signature);
    EXPECT_EQ(small.change_stamp(), stamp);
    // The engines differ only in size, so their signatures must differ.
    EXPECT_NE(std::string(large.font_signature()), signature);
}

TEST_F(FontEngineTest, CharactersTheFontLacksGetItsMissingGlyph)
{
    FontEngineFreetype engine;
    ASSERT_TRUE(engine.load_font(SurfaceTest::fontPath(kEngineSans).c_str(), 0, agg::glyph_ren_outline));
    engine.flip_y(true);
    engine.height(20);
    ASSERT_TRUE(engine.prepare_glyph('H'));
    // Kept so the loop can show that the fallback glyph does not reuse the metrics of H.
    const double letterAdvance = engine.advance_x();
    // A CJK character and a supplementary one: DejaVu has neither.
    for (const unsigned code : {0x4E2Du, 0x10041u}) {
        ASSERT_TRUE(engine.prepare_glyph(code)) << code;
        // Glyph index 0 is the font's missing-glyph shape; preparing it counts as success, and the
        // shape has a real outline and advance.
        EXPECT_EQ(engine.glyph_index(), 0u);
        EXPECT_GT(engine.data_size(), 0u) << "the missing-glyph shape has an outline";
        EXPECT_LT(engine.bounds().x1, engine.bounds().x2);
        EXPECT_LT(engine.bounds().y1, engine.bounds().y2);
        EXPECT_GT(engine.advance_x(), 0.0);
        EXPECT_NE(engine.advance_x(), letterAdvance);
    }
}

// Eight threads each create 150 engines, loading three fonts in rotation without any lock. One
// iteration in ten sets a size and prepares a glyph under a shared mutex. Afterwards, each font
// must appear exactly once in the table with no remaining users.
TEST_F(FontEngineTest, EnginesOnManyThreadsShareTheLibraryAndFaces)
{
    const std::vector<std::string> fonts = {SurfaceTest::fontPath("DejaVuSans.ttf"),
                                            SurfaceTest::fontPath("DejaVuSerif.ttf"),
                                            SurfaceTest::fontPath("DejaVuSansMono.ttf")};
    std::mutex fontLock; // what the paints' font lock does for glyph work
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 150; ++i) {
                FontEngineFreetype engine(32);
                // With (i + t) % 3, different threads load the same file at the same moment. For
                // example, at i = 0, thread 0 takes the sans font and thread 1 the serif font.
                if (!engine.load_font(fonts[std::size_t(i + t) % fonts.size()].c_str(), 0,
                                      agg::glyph_ren_outline)) {
                    ++failures;
                    continue;
                }
                // Runs in 15 of each thread's 150 iterations.
                if (i % 10 == 0) {
                    std::lock_guard<std::mutex> lock(fontLock);
                    // Sizes 12 to 19 differ per thread, so unlocked size changes would show up as
                    // glyph failures.
                    engine.height(12 + t);
                    if (!engine.prepare_glyph('a' + unsigned(t))) {
                        ++failures;
                    }
                }
            }
        });
    }
    for (std::thread& th : threads) {
        th.join();
    }
    EXPECT_EQ(failures.load(), 0);
    EXPECT_TRUE(FontEngineFreetype::libraryInitialized());
    for (const std::string& f : fonts) {
        int copies = 0;
        for (const std::string& name : tableNames()) {
            copies += name == f ? 1 : 0;
        }
        EXPECT_EQ(copies, 1) << f;
        // An engine with no face loaded, used only to look up the shared table through find_face.
        FontEngineFreetype probe;
        const int slot = probe.find_face(f.c_str());
        ASSERT_GE(slot, 0);
        // Every engine created in the threads was destroyed at the end of its own iteration, so no
        // users remain.
        EXPECT_EQ(FontEngineFreetype::sharedFaceUsers(unsigned(slot)), 0u);
    }
}

// One lookup case: family, style, the unifont flag, and the file name expected after the
// directory.
struct ProviderCase {
    RenderDefs::FontFamily family;
    RenderDefs::FontStyle style;
    bool unifont;
    const char* file;
};

class StandardFontProviderTest : public ::testing::TestWithParam<ProviderCase> {
};

// The result must be the directory string immediately followed by the mapped file name.
TEST_P(StandardFontProviderTest, MapsFamilyAndStyleToAFontFile)
{
    StandardFontProvider provider("/opt/map/fonts/");
    EXPECT_EQ(provider.getPathToFontFile(GetParam().family, GetParam().style, GetParam().unifont),
              std::string("/opt/map/fonts/") + GetParam().file);
}

// The cases cover the following: DEFAULT_BOLD combined with ITALIC gives the bold-oblique file.
// The unifont flag set with SERIF gives the unifont file instead of a serif file. Values of 99,
// outside the listed enumerators, fall back to DejaVuSans.ttf.
INSTANTIATE_TEST_SUITE_P(
    Cases, StandardFontProviderTest,
    ::testing::Values(
        ProviderCase{RenderDefs::FontFamily::DEFAULT, RenderDefs::FontStyle::NORMAL, false, "DejaVuSans.ttf"},
        ProviderCase{RenderDefs::FontFamily::DEFAULT, RenderDefs::FontStyle::BOLD, false, "DejaVuSans-Bold.ttf"},
        ProviderCase{RenderDefs::FontFamily::SANS_SERIF, RenderDefs::FontStyle::ITALIC, false,
                     "DejaVuSans-Oblique.ttf"},
        ProviderCase{RenderDefs::FontFamily::SANS_SERIF, RenderDefs::FontStyle::BOLD_ITALIC, false,
                     "DejaVuSans-BoldOblique.ttf"},
        ProviderCase{RenderDefs::FontFamily::DEFAULT_BOLD, RenderDefs::FontStyle::NORMAL, false,
                     "DejaVuSans-Bold.ttf"},
        ProviderCase{RenderDefs::FontFamily::DEFAULT_BOLD, RenderDefs::FontStyle::ITALIC, false,
                     "DejaVuSans-BoldOblique.ttf"},
        ProviderCase{RenderDefs::FontFamily::MONOSPACE, RenderDefs::FontStyle::NORMAL, false, "DejaVuSansMono.ttf"},
        ProviderCase{RenderDefs::FontFamily::MONOSPACE, RenderDefs::FontStyle::BOLD_ITALIC, false,
                     "DejaVuSansMono-BoldOblique.ttf"},
        ProviderCase{RenderDefs::FontFamily::MONOSPACE, RenderDefs::FontStyle::ITALIC, false,
                     "DejaVuSansMono-Oblique.ttf"},
        ProviderCase{RenderDefs::FontFamily::SERIF, RenderDefs::FontStyle::NORMAL, false, "DejaVuSerif.ttf"},
        ProviderCase{RenderDefs::FontFamily::SERIF, RenderDefs::FontStyle::BOLD, false, "DejaVuSerif-Bold.ttf"},
        ProviderCase{RenderDefs::FontFamily::SERIF, RenderDefs::FontStyle::ITALIC, false, "DejaVuSerif-Italic.ttf"},
        ProviderCase{RenderDefs::FontFamily::SERIF, RenderDefs::FontStyle::BOLD_ITALIC, false,
                     "DejaVuSerif-BoldItalic.ttf"},
        ProviderCase{RenderDefs::FontFamily::SERIF, RenderDefs::FontStyle::NORMAL, true, "unifont-6.3.20131020.ttf"},
        ProviderCase{static_cast<RenderDefs::FontFamily>(99), static_cast<RenderDefs::FontStyle>(99), false,
                     "DejaVuSans.ttf"}));

// No separator is inserted: "fonts" joined with "DejaVuSans.ttf" becomes "fontsDejaVuSans.ttf".
TEST(StandardFontProvider, UsesTheDirectoryAsItIsGiven)
{
    StandardFontProvider provider("fonts");
    EXPECT_EQ(provider.getPathToFontFile(RenderDefs::FontFamily::DEFAULT, RenderDefs::FontStyle::NORMAL, false),
              "fontsDejaVuSans.ttf");
}

TEST(StandardFontProvider, EveryNamedFileIsProvidedNextToTheProgram)
{
    if (!SurfaceTest::fileExists(SurfaceTest::fontPath(""))) {
        GTEST_SKIP() << "fonts directory not provided";
    }
    StandardFontProvider provider(SurfaceTest::fontPath("").c_str());
    // Family 0 to 4, style 0 to 3 and both unifont settings make 40 lookups. Each returned file
    // must load in a fresh engine.
    for (int family = 0; family <= 4; ++family) {
        for (int style = 0; style <= 3; ++style) {
            for (bool unifont : {false, true}) {
                const std::string path = provider.getPathToFontFile(static_cast<RenderDefs::FontFamily>(family),
                                                                    static_cast<RenderDefs::FontStyle>(style), unifont);
                FontEngineFreetype engine;
                EXPECT_TRUE(engine.load_font(path.c_str(), 0, agg::glyph_ren_outline)) << path;
            }
        }
    }
}
