// SVG documents written here are opened, measured and drawn by AGGSVGRenderer, and the
// pictures are checked by probing pixels.

#include "canvas/AGGSVGRenderer.h"
#include "canvas/PngFileReader.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class TempDir {
public:
    TempDir()
    {
        // The directory name depends only on the process id, so separate test processes get
        // separate directories, while within one process every TempDir names the same one; the
        // tests here keep only one alive at a time.
        m_path = fs::temp_directory_path() / ("tesselin-svg-" + std::to_string(::getpid()));
        // This overload throws on failure and succeeds quietly when the directory already exists.
        fs::create_directories(m_path);
    }
    ~TempDir()
    {
        // The error_code overload of remove_all reports failure through this value instead of
        // throwing, which a destructor must not do; a failed removal is dropped.
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    // Writes content to name inside the directory and returns the full path for openFile; an
    // existing file of that name is truncated, so a loop can reuse one name.
    std::string write(const std::string& name, const std::string& content) const
    {
        const fs::path file = m_path / name;
        // Binary mode keeps the bytes exactly as given, with no newline translation, so each
        // document reaches the parser unchanged.
        std::ofstream out(file, std::ios::binary);
        out << content;
        return file.string();
    }

private:
    fs::path m_path;
};

// Wraps body in an svg root that declares the SVG and xlink namespaces; xlink is needed by the
// xlink:href gradient reference. svgAttributes defaults to a 24 by 24 view box. Passing an empty
// string leaves the root with no size at all, which the "empty" cases rely on.
std::string svg(const std::string& body, const std::string& svgAttributes = "viewBox=\"0 0 24 24\"")
{
    return "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
           "xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
        + svgAttributes + ">\n" + body + "\n</svg>\n";
}

// One pixel as read back from the render buffer, in the byte order blue, green, red, alpha. The
// fields are ints so the differences in near can go negative.
struct Pixel {
    int b, g, r, a;
};

// Owns a width by height buffer of four bytes per pixel for renderImage to draw into, and reads
// pixels back from it.
class Picture {
public:
    // Every byte starts as 0xAB rather than zero. allZero can then pass only if the renderer
    // actually wrote zeros over the whole buffer, and NONE probes pass only where it wrote
    // transparent pixels.
    Picture(int width, int height) : m_width(width), m_height(height), m_pixels(width * height * 4, 0xAB) { }
    unsigned char* data() { return m_pixels.data(); }
    int width() const { return m_width; }
    int height() const { return m_height; }
    // The buffer is row-major with no padding, so pixel (x, y) starts at byte (y * width + x) * 4.
    // For a 24-pixel-wide picture, (3, 2) starts at byte 204. The cast to size_t keeps the product
    // from overflowing int. There is no bounds check, so x and y must lie inside the picture.
    Pixel at(int x, int y) const
    {
        const unsigned char* p = &m_pixels[(static_cast<std::size_t>(y) * m_width + x) * 4];
        return Pixel{ p[0], p[1], p[2], p[3] };
    }
    // The failure cases use this to check that a render returning false still leaves a fully
    // cleared buffer rather than the 0xAB fill.
    bool allZero() const
    {
        for (unsigned char c : m_pixels) {
            if (c != 0) {
                return false;
            }
        }
        return true;
    }
    // Exposes the raw bytes so that whole pictures can be compared for exact equality.
    const std::vector<unsigned char>& bytes() const { return m_pixels; }

private:
    int m_width;
    int m_height;
    std::vector<unsigned char> m_pixels;
};

::testing::AssertionResult near(const Pixel& got, const Pixel& want, int tolerance)
{
    // Passes when each of the four channels differs by at most tolerance, so a tolerance of 0
    // demands an exact match. On failure the message prints both pixels in bgra order, so the
    // output shows which channel is off.
    if (std::abs(got.b - want.b) <= tolerance && std::abs(got.g - want.g) <= tolerance
        && std::abs(got.r - want.r) <= tolerance && std::abs(got.a - want.a) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "got bgra(" << got.b << "," << got.g << "," << got.r
                                         << "," << got.a << ") want bgra(" << want.b << ","
                                         << want.g << "," << want.r << "," << want.a << ")";
}

// Colours are written as b, g, r, a to match Pixel. GREEN has 128 in the green channel because the
// SVG keyword green is rgb(0,128,0). NONE is a fully transparent pixel, which is what unpainted
// areas should hold.
const Pixel RED{ 0, 0, 255, 255 };
const Pixel GREEN{ 0, 128, 0, 255 };
const Pixel BLUE{ 255, 0, 0, 255 };
const Pixel BLACK{ 0, 0, 0, 255 };
const Pixel WHITE{ 255, 255, 255, 255 };
const Pixel NONE{ 0, 0, 0, 0 };

// A pixel to check in the rendered picture, the colour expected there, and the tolerance allowed
// on each channel.
struct Probe {
    int x, y;
    Pixel want;
    int tolerance;
};

// One rendering case: the name used for the file and the test, the SVG text, the document size the
// renderer should report, the size of the picture to render into, and the pixels to probe.
struct RenderCase {
    const char* name;
    std::string document;
    float width, height; // the document size openFile finds
    // The picture size need not match the document size. The document is scaled to fill the
    // picture, and may be stretched unevenly to do so.
    int pictureWidth, pictureHeight;
    std::vector<Probe> probes;
};

// gtest calls this to print a parameter, so only the case name appears instead of a byte dump of
// the whole struct.
void PrintTo(const RenderCase& c, std::ostream* os)
{
    *os << c.name;
}

// Fixture whose only state is the scratch directory, which lives for the duration of one
// parameterised test.
class SvgRenderTest : public ::testing::TestWithParam<RenderCase> {
protected:
    TempDir m_dir;
};

// Runs the full path for one case: write the document, open it, check the reported size, render,
// probe the pixels, then save a PNG.
TEST_P(SvgRenderTest, ProbesMatch)
{
    const RenderCase& c = GetParam();
    // The file is named after the case, so a failing case points at a recognisable file.
    const std::string file = m_dir.write(std::string(c.name) + ".svg", c.document);
    AGGSVGRenderer renderer;
    // ASSERT stops the test here, because size and pixels mean nothing for a document that did not
    // open.
    ASSERT_TRUE(renderer.openFile(file.c_str())) << c.name;
    // The size is the one derived at open time. For example, bounding_box has no view box and is
    // expected to report 20 by 20, the circle's extent, not its width attribute of 100.
    EXPECT_FLOAT_EQ(renderer.getWidth(), c.width) << c.name;
    EXPECT_FLOAT_EQ(renderer.getHeight(), c.height) << c.name;
    // A fresh Picture filled with 0xAB is used for each case, so the probes see only what this
    // render wrote.
    Picture picture(c.pictureWidth, c.pictureHeight);
    ASSERT_TRUE(renderer.renderImage(picture.data(), picture.width(), picture.height())) << c.name;
    for (const Probe& p : c.probes) {
        // EXPECT rather than ASSERT, so every failing probe of a case is reported at once.
        EXPECT_TRUE(near(picture.at(p.x, p.y), p.want, p.tolerance))
            << c.name << " at (" << p.x << ", " << p.y << ")";
    }

    // For a person to look at (saved opaque).
    const fs::path output = fs::path(TESSELIN_TEST_OUTPUT_DIR) / "svg";
    // A failure to create the output directory is swallowed; the saved PNG is for viewing and its
    // result is not checked.
    std::error_code ignored;
    fs::create_directories(output, ignored);
    PngFileReader().saveToFile((output / (std::string(c.name) + ".png")).string().c_str(), picture.data(),
                               picture.width(), picture.height(), 100, "png");
}

// Two stops shared by several gradients: red at offset 0 and blue at offset 1. In linear_gradient,
// x runs from 0 to 24, so pixel 0, sampled at its centre 0.5, gets blue 255 * 0.5 / 24 ≈ 5 and red
// ≈ 250. In gradient_reference_and_stop_counts, "ref" takes these stops through xlink:href and
// runs over y from 0 to 6, so row 4, centre 4.5, gives blue 255 * 0.75 ≈ 191 and red ≈ 64.
const std::string RED_TO_BLUE = "<stop offset=\"0\" stop-color=\"red\"/><stop offset=\"1\" stop-color=\"blue\"/>";

// Worked values: in full_rect the 24-unit view box fills 48 pixels at scale 2, so pixel 47 is
// still red. In colours_and_opacity the probes expect premultiplied values: red at fill-opacity
// 0.5 gives r 128 with alpha 128, and blue at opacity 0.5 inside a group at 0.5 gives 0.25, so b
// and a are 64. In stretched, the 24 by 24 view box maps to 64 by 32, so x scales by 64/24 and the
// 12-unit rect ends at pixel 32: pixel 31 is red and pixel 33 is not.
INSTANTIATE_TEST_SUITE_P(
    Documents, SvgRenderTest,
    ::testing::Values(
        // The whole picture is covered, last column and row included.
        RenderCase{ "full_rect", svg("<rect width=\"24\" height=\"24\" fill=\"red\"/>"), 24, 24, 48, 48,
                    { { 0, 0, RED, 0 }, { 47, 0, RED, 0 }, { 0, 47, RED, 0 }, { 47, 47, RED, 0 },
                      { 23, 23, RED, 0 } } },
        // The view box's corner lands on the picture's corner.
        RenderCase{ "view_box_origin",
                    svg("<rect x=\"10\" y=\"-5\" width=\"24\" height=\"12\" fill=\"blue\"/>"
                        "<rect x=\"10\" y=\"7\" width=\"24\" height=\"12\" fill=\"red\"/>",
                        "viewBox=\"10 -5 24 24\""),
                    24, 24, 24, 24,
                    { { 0, 0, BLUE, 0 }, { 23, 10, BLUE, 0 }, { 0, 13, RED, 0 }, { 23, 23, RED, 0 } } },
        // Without a view box the shapes' bounding box is the picture.
        RenderCase{ "bounding_box", svg("<circle cx=\"50\" cy=\"50\" r=\"10\" fill=\"blue\"/>", "width=\"100\""),
                    20, 20, 20, 20,
                    { { 10, 10, BLUE, 0 }, { 10, 1, BLUE, 40 }, { 1, 10, BLUE, 40 }, { 0, 0, NONE, 0 },
                      { 19, 19, NONE, 0 } } },
        RenderCase{ "path_commands",
                    svg("<path d=\"M 2 2 H 10 V 10 L 2 10 Z\" fill=\"green\"/>"
                        "<path d=\"m 14 2 h 8 v 8 h -8 z\" fill=\"blue\"/>"
                        "<path d=\"M 2 14 C 2 14 10 14 10 14 S 10 22 10 22 Q 2 22 2 22 T 2 14 z\" fill=\"red\"/>"
                        "<path d=\"M 14 18 A 4 4 0 1 1 22 18 A 4 4 0 1 1 14 18 Z\" fill=\"black\"/>"),
                    24, 24, 24, 24,
                    { { 6, 6, GREEN, 0 }, { 12, 6, NONE, 0 }, { 18, 6, BLUE, 0 }, { 6, 18, RED, 0 },
                      { 18, 18, BLACK, 0 }, { 12, 12, NONE, 0 } } },
        RenderCase{ "stroke_only",
                    svg("<line x1=\"0\" y1=\"12\" x2=\"24\" y2=\"12\" stroke=\"blue\" stroke-width=\"4\"/>"
                        "<polyline points=\"4,2 20,2\" fill=\"none\" stroke=\"red\" stroke-width=\"2\"/>"),
                    24, 24, 24, 24,
                    { { 5, 11, BLUE, 0 }, { 20, 12, BLUE, 0 }, { 5, 8, NONE, 0 }, { 5, 16, NONE, 0 },
                      { 10, 1, RED, 0 }, { 10, 2, RED, 0 }, { 10, 5, NONE, 0 } } },
        RenderCase{ "fill_and_stroke",
                    svg("<rect x=\"4\" y=\"4\" width=\"16\" height=\"16\" fill=\"white\" stroke=\"black\" "
                        "stroke-width=\"2\" stroke-linejoin=\"round\"/>"),
                    24, 24, 24, 24,
                    { { 12, 12, WHITE, 0 }, { 12, 3, BLACK, 0 }, { 12, 4, BLACK, 0 }, { 20, 12, BLACK, 0 },
                      { 12, 1, NONE, 0 } } },
        RenderCase{ "groups_and_transforms",
                    svg("<g fill=\"blue\" transform=\"translate(12,0)\"><rect width=\"12\" height=\"12\"/>"
                        "<g transform=\"scale(0.5)\"><rect y=\"24\" width=\"24\" height=\"24\" fill=\"red\"/></g></g>"
                        "<rect width=\"12\" height=\"12\" fill=\"green\" transform=\"rotate(-90 12 12)\"/>"),
                    24, 24, 24, 24,
                    { { 18, 6, BLUE, 0 }, { 18, 18, RED, 0 }, { 6, 6, NONE, 0 }, { 6, 18, GREEN, 0 } } },
        RenderCase{ "rotated_square",
                    svg("<rect x=\"-6\" y=\"-6\" width=\"12\" height=\"12\" fill=\"green\" "
                        "transform=\"translate(12 12) rotate(45)\"/>"),
                    24, 24, 24, 24,
                    { { 12, 12, GREEN, 0 }, { 12, 4, GREEN, 0 }, { 4, 4, NONE, 0 }, { 20, 20, NONE, 0 } } },
        RenderCase{ "fill_rules",
                    svg("<path d=\"M 0 0 H 12 V 12 H 0 Z M 3 3 H 9 V 9 H 3 Z\" fill=\"red\"/>"
                        "<path d=\"M 12 0 H 24 V 12 H 12 Z M 15 3 H 21 V 9 H 15 Z\" fill=\"red\" "
                        "fill-rule=\"nonzero\"/>"),
                    24, 24, 24, 24,
                    { { 1, 1, RED, 0 }, { 6, 6, NONE, 0 }, { 13, 1, RED, 0 }, { 18, 6, RED, 0 } } },
        RenderCase{ "colours_and_opacity",
                    svg("<rect width=\"6\" height=\"6\" fill=\"rgb(10,20,30)\"/>"
                        "<rect x=\"6\" width=\"6\" height=\"6\" fill=\"#f80\"/>"
                        "<rect x=\"12\" width=\"6\" height=\"6\" fill=\"red\" fill-opacity=\"0.5\"/>"
                        "<g opacity=\"0.5\"><rect x=\"18\" width=\"6\" height=\"6\" fill=\"blue\" opacity=\"0.5\"/></g>"
                        "<rect y=\"12\" width=\"12\" height=\"12\" style=\"fill:blue ; stroke : #000;stroke-width:2\"/>"),
                    24, 24, 24, 24,
                    { { 2, 2, Pixel{ 30, 20, 10, 255 }, 0 }, { 8, 2, Pixel{ 0, 136, 255, 255 }, 0 },
                      { 14, 2, Pixel{ 0, 0, 128, 128 }, 2 }, { 20, 2, Pixel{ 64, 0, 0, 64 }, 2 },
                      { 6, 18, BLUE, 0 }, { 6, 12, BLACK, 0 } } },
        RenderCase{ "linear_gradient",
                    svg("<linearGradient id=\"g\" x1=\"0\" y1=\"0\" x2=\"24\" y2=\"0\">" + RED_TO_BLUE
                        + "</linearGradient><rect width=\"24\" height=\"24\" fill=\"url(#g)\"/>"),
                    24, 24, 24, 24,
                    { { 0, 12, Pixel{ 5, 0, 250, 255 }, 6 }, { 23, 12, Pixel{ 250, 0, 5, 255 }, 6 },
                      { 12, 0, Pixel{ 130, 0, 125, 255 }, 8 }, { 12, 23, Pixel{ 130, 0, 125, 255 }, 8 } } },
        RenderCase{ "radial_gradient_with_transform",
                    svg("<radialGradient id=\"r\" cx=\"0\" cy=\"0\" r=\"6\" gradientTransform=\"translate(12,12) scale(2)\">"
                        "<stop offset=\"0%\" style=\"stop-color:white\"/>"
                        "<stop offset=\"100%\" stop-color=\"black\"/></radialGradient>"
                        "<rect width=\"24\" height=\"24\" fill=\"url(#r)\"/>"),
                    24, 24, 24, 24,
                    // Pixel centres sit half a pixel off the gradient's centre.
                    { { 12, 12, Pixel{ 240, 240, 240, 255 }, 2 }, { 0, 0, Pixel{ 1, 1, 1, 255 }, 1 },
                      { 12, 0, Pixel{ 11, 11, 11, 255 }, 2 }, { 18, 12, Pixel{ 117, 117, 117, 255 }, 2 } } },
        RenderCase{ "gradient_reference_and_stop_counts",
                    svg("<linearGradient id=\"base\">" + RED_TO_BLUE
                        + "</linearGradient>"
                          "<linearGradient id=\"ref\" xlink:href=\"#base\" x1=\"0\" x2=\"0\" y1=\"0\" y2=\"6\"/>"
                          "<linearGradient id=\"one\"><stop offset=\"0.5\" stop-color=\"green\"/></linearGradient>"
                          "<linearGradient id=\"none\"/>"
                          "<linearGradient id=\"flat\" x1=\"3\" y1=\"3\" x2=\"3\" y2=\"3\">" + RED_TO_BLUE
                        + "</linearGradient>"
                          "<rect width=\"24\" height=\"6\" fill=\"url(#ref)\"/>"
                          "<rect y=\"6\" width=\"24\" height=\"6\" fill=\"url(#one)\"/>"
                          "<rect y=\"12\" width=\"24\" height=\"6\" fill=\"url(#none)\"/>"
                          "<rect y=\"18\" width=\"12\" height=\"6\" fill=\"url(#flat)\"/>"
                          "<rect x=\"12\" y=\"18\" width=\"12\" height=\"6\" fill=\"url(#missing)\"/>"),
                    24, 24, 24, 24,
                    { { 12, 0, Pixel{ 20, 0, 234, 255 }, 2 }, { 12, 4, Pixel{ 191, 0, 63, 255 }, 2 },
                      { 12, 9, GREEN, 0 }, { 12, 15, NONE, 0 }, { 6, 21, BLUE, 3 }, { 18, 21, NONE, 0 } } },
        RenderCase{ "inherited_gradient_reference",
                    svg("<linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"lime\"/>"
                        "<stop offset=\"1\" stop-color=\"lime\"/></linearGradient>"
                        "<g fill=\"url(#g)\"><rect width=\"12\" height=\"12\" fill=\"red\"/>"
                        "<rect x=\"12\" width=\"12\" height=\"12\" fill=\"none\"/></g>"
                        "<rect y=\"12\" width=\"24\" height=\"12\" fill=\"none\" stroke=\"url(#g)\" stroke-width=\"4\"/>"),
                    24, 24, 24, 24,
                    { { 6, 6, Pixel{ 0, 255, 0, 255 }, 0 }, { 18, 6, NONE, 0 }, { 6, 13, NONE, 0 },
                      { 12, 18, NONE, 0 } } },
        RenderCase{ "shapes",
                    svg("<ellipse cx=\"6\" cy=\"6\" rx=\"6\" ry=\"3\" fill=\"red\"/>"
                        "<rect x=\"12\" width=\"12\" height=\"12\" rx=\"4\" ry=\"4\" fill=\"blue\"/>"
                        "<polygon points=\"0,12 12,12 0,24\" fill=\"green\"/>"
                        "<circle cx=\"18\" cy=\"18\" r=\"0\" fill=\"red\"/>"
                        "<ellipse cx=\"18\" cy=\"18\" rx=\"0\" ry=\"5\" fill=\"red\"/>"),
                    24, 24, 24, 24,
                    { { 6, 6, RED, 0 }, { 6, 1, NONE, 0 }, { 1, 6, RED, 60 }, { 18, 6, BLUE, 0 },
                      { 12, 0, NONE, 8 }, { 23, 11, NONE, 8 }, { 2, 14, GREEN, 0 }, { 10, 22, NONE, 0 },
                      { 18, 18, NONE, 0 } } },
        // Unknown elements are skipped, their children are drawn.
        RenderCase{ "ignored_elements",
                    svg("<title>A title</title><defs><rect width=\"12\" height=\"12\" fill=\"red\"/></defs>"
                        "<text x=\"0\" y=\"20\">hello<rect x=\"12\" y=\"12\" width=\"12\" height=\"12\" fill=\"blue\"/></text>"),
                    24, 24, 24, 24,
                    { { 6, 6, RED, 0 }, { 18, 18, BLUE, 0 }, { 6, 18, NONE, 0 } } },
        // A radius given for one axis only leaves the corners sharp.
        RenderCase{ "one_radius_only",
                    svg("<rect width=\"12\" height=\"12\" rx=\"4\" fill=\"red\"/>"
                        "<rect x=\"12\" width=\"12\" height=\"12\" ry=\"4\" fill=\"blue\"/>"),
                    24, 24, 24, 24, { { 0, 0, RED, 0 }, { 10, 10, RED, 0 }, { 12, 0, BLUE, 0 }, { 23, 11, BLUE, 0 } } },
        // Stops without a colour are opaque black; a stop-opacity before the stop-color is
        // overridden by it.
        RenderCase{ "stop_colour_defaults",
                    svg("<linearGradient id=\"d\" x1=\"0\" x2=\"24\" y1=\"0\" y2=\"0\"><stop offset=\"0\"/>"
                        "<stop offset=\"0.5\" stop-opacity=\"0.5\" stop-color=\"white\"/>"
                        "<stop offset=\"1\" stop-opacity=\"0\"/></linearGradient>"
                        "<rect width=\"24\" height=\"24\" fill=\"url(#d)\"/>"),
                    24, 24, 24, 24,
                    { { 0, 12, Pixel{ 10, 10, 10, 255 }, 10 }, { 12, 12, Pixel{ 235, 235, 235, 245 }, 4 },
                      { 23, 12, Pixel{ 0, 0, 0, 10 }, 12 } } },
        // Stretched to a picture of another shape.
        RenderCase{ "stretched", svg("<rect width=\"12\" height=\"24\" fill=\"red\"/>"), 24, 24, 64, 32,
                    { { 0, 0, RED, 0 }, { 31, 31, RED, 0 }, { 33, 0, NONE, 0 }, { 63, 31, NONE, 0 } } }),
    [](const ::testing::TestParamInfo<RenderCase>& testInfo) { return std::string(testInfo.param.name); });

// One renderer drawn three times, with a different picture size in between, must give
// byte-identical results at the same size, and a second renderer opened on the same file must
// match too. Any state left over from an earlier render would show up as a difference.
TEST(SvgRender, RenderingTwiceAndAtOtherSizesIsStable)
{
    TempDir dir;
    const std::string file = dir.write(
        "stable.svg", svg("<circle cx=\"12\" cy=\"12\" r=\"9\" fill=\"red\" stroke=\"blue\" stroke-width=\"1.5\"/>"
                          "<path d=\"M 3 20 Q 12 0 21 20\" fill=\"none\" stroke=\"green\"/>"));
    AGGSVGRenderer renderer;
    ASSERT_TRUE(renderer.openFile(file.c_str()));
    Picture first(40, 40);
    Picture second(40, 40);
    // 17 by 9 is an odd, non-square size, so the middle render uses a different scale on each axis
    // from the 40 by 40 renders.
    Picture other(17, 9);
    ASSERT_TRUE(renderer.renderImage(first.data(), 40, 40));
    ASSERT_TRUE(renderer.renderImage(other.data(), 17, 9));
    ASSERT_TRUE(renderer.renderImage(second.data(), 40, 40));
    // This is an exact comparison that includes anti-aliased edge pixels, not a tolerance check.
    EXPECT_EQ(first.bytes(), second.bytes());

    // Opening it again gives the same picture.
    AGGSVGRenderer fresh;
    ASSERT_TRUE(fresh.openFile(file.c_str()));
    Picture third(40, 40);
    ASSERT_TRUE(fresh.renderImage(third.data(), 40, 40));
    EXPECT_EQ(first.bytes(), third.bytes());
}

// A document that openFile is expected to reject, with a name used for the test and in its
// messages.
struct BadDocument {
    const char* name;
    std::string document;
};

void PrintTo(const BadDocument& c, std::ostream* os)
{
    *os << c.name;
}

// Needs no fixture state; each test makes its own TempDir.
class SvgMalformedTest : public ::testing::TestWithParam<BadDocument> { };

// Malformed documents do not open; a renderer that failed to open draws nothing.
TEST_P(SvgMalformedTest, OpenFails)
{
    TempDir dir;
    const std::string file = dir.write("bad.svg", GetParam().document);
    AGGSVGRenderer renderer;
    EXPECT_FALSE(renderer.openFile(file.c_str())) << GetParam().name;
    Picture picture(8, 8);
    EXPECT_FALSE(renderer.renderImage(picture.data(), 8, 8)) << GetParam().name;
    // "Draws nothing" is checked strictly: every byte of the 0xAB fill must have been replaced by
    // zero.
    EXPECT_TRUE(picture.allZero()) << GetParam().name;
}

// Notes on some cases. bad_colour uses "Red", so keyword matching is expected to be case
// sensitive. huge_number uses 1e999, which does not fit in a double. entity_bomb nests nine entity
// levels, each repeating the one before it ten times, so &i; would expand to 10^9 characters; the
// document must be refused rather than expanded.
INSTANTIATE_TEST_SUITE_P(
    Documents, SvgMalformedTest,
    ::testing::Values(
        BadDocument{ "empty", svg("", "") },
        BadDocument{ "no_vertices", svg("<circle r=\"0\"/>", "") },
        BadDocument{ "not_xml", "this is not an svg file" },
        BadDocument{ "unclosed", "<svg><rect width=\"1\" height=\"1\">" },
        BadDocument{ "empty_file", "" },
        BadDocument{ "nested_path", svg("<path d=\"M 0 0 L 5 5\"><path d=\"M 1 1 L 2 2\"/></path>") },
        BadDocument{ "bad_colour", svg("<rect width=\"5\" height=\"5\" fill=\"Red\"/>") },
        BadDocument{ "bad_path_number", svg("<path d=\"M 0 0 L 1e\"/>") },
        BadDocument{ "bad_path_char", svg("<path d=\"M 0 0 L 5 5 # 3\"/>") },
        BadDocument{ "huge_number", svg("<rect width=\"1e999\" height=\"5\"/>") },
        BadDocument{ "odd_points", svg("<polyline points=\"1 2 3\"/>") },
        BadDocument{ "too_few_points", svg("<polygon points=\"1\"/>") },
        BadDocument{ "negative_radius", svg("<circle r=\"-1\"/>") },
        BadDocument{ "negative_rx", svg("<ellipse rx=\"-1\" ry=\"2\"/>") },
        BadDocument{ "negative_width", svg("<rect width=\"-1\" height=\"2\"/>") },
        BadDocument{ "stop_outside_gradient", svg("<stop offset=\"0\" stop-color=\"red\"/>") },
        BadDocument{ "short_view_box", svg("<rect width=\"5\" height=\"5\"/>", "viewBox=\"0 0 24\"") },
        BadDocument{ "negative_svg_width", svg("<rect width=\"5\" height=\"5\"/>", "width=\"-5\"") },
        BadDocument{ "bad_transform", svg("<rect width=\"5\" height=\"5\" transform=\"matrix(1,2,3)\"/>") },
        BadDocument{ "unbound_entity", svg("<rect width=\"5\" height=\"5\" fill=\"&undefined;\"/>") },
        BadDocument{ "entity_bomb",
                     "<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY a \"aaaaaaaaaa\">"
                     "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                     "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
                     "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\"><!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">"
                     "<!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\"><!ENTITY i \"&h;&h;&h;&h;&h;&h;&h;&h;&h;&h;\">]>"
                     "<svg viewBox=\"0 0 4 4\"><title>&i;</title><rect width=\"4\" height=\"4\"/></svg>" }),
    [](const ::testing::TestParamInfo<BadDocument>& testInfo) { return std::string(testInfo.param.name); });

// Checks openFile on a missing path and on a null path, then how a failed open affects what the
// renderer reports and draws.
TEST(SvgRender, MissingFileAndKeptSizeAfterAFailedOpen)
{
    TempDir dir;
    const std::string good = dir.write("good.svg", svg("<rect width=\"24\" height=\"24\"/>", "viewBox=\"0 0 30 20\""));
    const std::string bad = dir.write("bad.svg", svg("<rect width=\"24\" height=\"24\" fill=\"nope\"/>"));
    AGGSVGRenderer renderer;
    EXPECT_FALSE(renderer.openFile((good + ".missing").c_str()));
    EXPECT_FALSE(renderer.openFile(nullptr));
    // The 30 by 20 view box sets the reported size, not the 24 by 24 rect.
    ASSERT_TRUE(renderer.openFile(good.c_str()));
    EXPECT_FLOAT_EQ(renderer.getWidth(), 30.0f);
    EXPECT_FLOAT_EQ(renderer.getHeight(), 20.0f);
    // "nope" is not a colour, so this open fails. The size from the last good open is still
    // reported, yet rendering is refused and the buffer is cleared.
    EXPECT_FALSE(renderer.openFile(bad.c_str()));
    EXPECT_FLOAT_EQ(renderer.getWidth(), 30.0f);
    Picture picture(4, 4);
    EXPECT_FALSE(renderer.renderImage(picture.data(), 4, 4));
    EXPECT_TRUE(picture.allZero());

    // A document with no content and no size also fails, but unlike the bad colour case the test
    // expects the reported size to be reset to -1.
    const std::string empty = dir.write("empty.svg", svg("", ""));
    EXPECT_FALSE(renderer.openFile(empty.c_str()));
    EXPECT_FLOAT_EQ(renderer.getWidth(), -1.0f);
    EXPECT_FLOAT_EQ(renderer.getHeight(), -1.0f);
}

// Documents that parse but can not be drawn give no picture, and hostile geometry ends
// quickly instead of flattening curves or arcs without end.
TEST(SvgRender, UndrawableDocumentsGiveNoPicture)
{
    // Each case parses, so openFile succeeds, but its geometry or transforms cannot give a finite
    // drawing. renderImage must refuse it and leave zeros.
    struct Case {
        const char* name;
        std::string document;
    };
    const Case cases[] = {
        { "far_coordinates", svg("<rect width=\"24\" height=\"24\" fill=\"red\"/><path d=\"M 0 0 L 1e300 1e300 L 0 5\"/>") },
        { "huge_curve", svg("<path d=\"M 0 0 C 1e200 -1e200 -1e200 1e200 5 5\"/>") },
        { "squeezed_curve", svg("<path transform=\"matrix(1e6,0,0,0,0,0)\" d=\"M 0 0 C 0 1e250 0 -1e250 0 1\"/>") },
        { "huge_stroke", svg("<line x2=\"10\" y2=\"10\" stroke=\"red\" stroke-width=\"1e300\" stroke-linejoin=\"round\"/>") },
        { "overflowing_transform", svg("<rect width=\"1e300\" height=\"1e300\" transform=\"scale(1e300)\"/>") },
        { "tiny_view_box", svg("<rect width=\"1\" height=\"1\"/>", "viewBox=\"0 0 1e-30 1e-30\"") },
    };
    for (const Case& c : cases) {
        // A fresh TempDir is made each round, so the directory and its file are removed before the
        // next case writes its own.
        TempDir dir;
        const std::string file = dir.write("hostile.svg", c.document);
        AGGSVGRenderer renderer;
        ASSERT_TRUE(renderer.openFile(file.c_str())) << c.name;
        Picture picture(32, 32);
        EXPECT_FALSE(renderer.renderImage(picture.data(), 32, 32)) << c.name;
        EXPECT_TRUE(picture.allZero()) << c.name;
    }
}

// Checks only that opening and rendering finish within the time limit; whether either one succeeds
// is not asserted.
TEST(SvgRender, HostileButDrawableGeometryFinishes)
{
    const std::string documents[] = {
        // A rounded rectangle whose corners would need endless arc segments.
        svg("<rect width=\"1e300\" height=\"1e300\" rx=\"1e300\" ry=\"1e300\" fill=\"red\"/>"),
        svg("<rect width=\"20\" height=\"20\" rx=\"1e300\" fill=\"red\"/>"),
        // A hairpin turn with an enormous miter limit.
        svg("<path d=\"M 0 12 L 24 12.0000001 L 0 12.0000002\" fill=\"none\" stroke=\"red\" stroke-width=\"4\" "
            "stroke-miterlimit=\"1e30\"/>"),
        svg("<path d=\"M 0 0 L 24 0 L 0 0.0000001 Z\" fill=\"red\" stroke-miterlimit=\"1e30\"/>"),
        // A radial gradient far smaller than the shape it paints.
        svg("<radialGradient id=\"r\" cx=\"0\" cy=\"0\" r=\"1e-9\">"
            "<stop offset=\"0\" stop-color=\"red\"/><stop offset=\"1\" stop-color=\"blue\"/></radialGradient>"
            "<rect width=\"24\" height=\"24\" fill=\"url(#r)\"/>"),
        svg("<linearGradient id=\"l\" x1=\"0\" x2=\"1e300\" gradientTransform=\"scale(1e300)\">"
            "<stop offset=\"0\" stop-color=\"red\"/><stop offset=\"1\" stop-color=\"blue\"/></linearGradient>"
            "<rect width=\"24\" height=\"24\" fill=\"url(#l)\"/>"),
    };
    // One directory serves all the documents. write truncates hostile.svg each round, and each
    // document gets a fresh renderer.
    TempDir dir;
    for (const std::string& document : documents) {
        const std::string file = dir.write("hostile.svg", document);
        AGGSVGRenderer renderer;
        // Timing starts before openFile, so slow parsing counts as well as slow drawing.
        const auto start = std::chrono::steady_clock::now();
        // A document that fails to open is not rendered, and its parse time still counts against
        // the limit.
        if (renderer.openFile(file.c_str())) {
            Picture picture(64, 64);
            renderer.renderImage(picture.data(), 64, 64);
        }
        // Generous: only an endless loop could take this long.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << document;
    }
}

// A renderer that opened a good document must still refuse unusable sizes and a null buffer.
TEST(SvgRender, UnusableSizesAreRefused)
{
    TempDir dir;
    const std::string file = dir.write("ok.svg", svg("<rect width=\"24\" height=\"24\" fill=\"red\"/>"));
    AGGSVGRenderer renderer;
    ASSERT_TRUE(renderer.openFile(file.c_str()));
    // Exactly one pixel. Its starting values differ from any colour the red document can produce,
    // so the final check sees a real write.
    unsigned char pixel[4] = { 1, 2, 3, 4 };
    EXPECT_FALSE(renderer.renderImage(pixel, 0, 1));
    EXPECT_FALSE(renderer.renderImage(pixel, 1, -1));
    // 100000 by 100000 is 10^10 pixels, or 4 * 10^10 bytes, far more than this buffer holds; the
    // call must be refused without drawing.
    EXPECT_FALSE(renderer.renderImage(pixel, 100000, 100000));
    EXPECT_FALSE(renderer.renderImage(nullptr, 1, 1));
    EXPECT_TRUE(renderer.renderImage(pixel, 1, 1));
    // Byte 2 is the red channel in BGRA order, which is 255 for the fully red document.
    EXPECT_EQ(pixel[2], 255);
}

} // namespace
