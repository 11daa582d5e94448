// The default map style: it loads, every image it names comes from the program's
// resources and decodes, every symbol and pattern draws alike through Qt's SVG renderer
// and the own SVG engine, and each group of OpenStreetMap tags gets drawn.
#include "canvas/AGGBitmap.h"
#include "canvas/AGGGraphics.h"
#include "canvas/QtSVGProcessor.h"
#include "canvas/SvgFileReader.h"
#include "core/MapSettings.h"
#include "core/Tag.h"
#include "renderer/support/RenderTestSupport.h"
#include "rendertheme/BitmapProperties.h"
#include "rendertheme/LineSymbol.h"
#include "rendertheme/RenderTheme.h"
#include "rendertheme/RenderThemeHandler.h"
#include "rendertheme/RuleDefsClosed.h"
#include "rendertheme/Symbol.h"
#include "rendertheme/XmlRenderTheme.h"
#include "rendertheme/XmlUtils.h"
#include "rendertheme/support/RecordingRenderCallback.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

using MapGenerator::AGGBitmap;
using MapGenerator::AGGGraphics;
using MapGeneratorTest::Pixels;
using MapRenderThemeTest::RecordingRenderCallback;
using MapRenderThemeTest::RenderCall;

namespace {

// Both paths come from the build. The theme file's own directory, with a trailing slash, is what
// loadTheme hands the theme as the base for relative names, and the resource directory is read
// straight from disk by resourceFiles and by the own SVG engine.
const std::string kOsmarenderThemeFile = TESSELIN_THEME_FILE;
const std::string kResources = TESSELIN_APP_RESOURCES_DIR;

// Symbols decode through Qt's SVG renderer, which reads the compiled-in resources.
class ThemeSvgSlot {
public:
    // The decoder that AGGBitmap uses is reached through AGGBitmap::m_svgProcessor, so swapping it
    // here changes how every bitmap decodes until the destructor puts the saved one back. Keep the
    // slot alive for as long as the theme's images are decoded. The tag-group fixture holds one
    // for its whole suite for that reason.
    ThemeSvgSlot() : m_previous(AGGBitmap::m_svgProcessor)
    {
        AGGBitmap::m_svgProcessor = std::make_shared<QtSVGProcessor>();
    }
    ~ThemeSvgSlot() { AGGBitmap::m_svgProcessor = m_previous; }

private:
    // Holding the previous processor as a shared_ptr keeps it alive while it is out of the slot,
    // so the destructor can restore exactly the object that was there before.
    std::shared_ptr<ImageFormatInterface> m_previous;
};

// Builds the XML theme from the configured file and turns it into a render theme drawn with the
// shared AGGGraphics instance. Callers check the result for null and call destroy() on it before
// dropping it.
std::shared_ptr<MapRenderTheme::RenderTheme> loadTheme()
{
    auto file = std::make_shared<MapRenderTheme::XmlRenderTheme>(
        kOsmarenderThemeFile, QFileInfo(QString::fromStdString(kOsmarenderThemeFile)).absolutePath().toStdString() + "/");
    return MapRenderTheme::RenderThemeHandler::getRenderTheme(AGGGraphics::INSTANCE, *file);
}

// Every "src" attribute of the theme file, in document order.
std::vector<std::string> imageSources()
{
    // If the file cannot be opened, the list comes back empty, and the caller's size assertion
    // then fails instead of this helper.
    std::vector<std::string> sources;
    QFile file(QString::fromStdString(kOsmarenderThemeFile));
    if (!file.open(QIODevice::ReadOnly)) {
        return sources;
    }
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        // Only start tags are looked at. Any element with a src attribute counts, whatever its
        // name, and duplicates are kept so the caller sees them in document order.
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.attributes().hasAttribute("src")) {
            sources.push_back(xml.attributes().value("src").toString().toStdString());
        }
    }
    // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in functions
    // returning void, and this one returns the list gathered so far.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return sources;
}

// The SVG files of one resource folder ("symbols" or "patterns").
std::vector<std::string> resourceFiles(const std::string& folder)
{
    // Files only, filtered to *.svg and sorted by name, so the sheet drawn later has a stable
    // order. A missing folder gives an empty list, which the caller rejects.
    std::vector<std::string> names;
    const QStringList entries =
        QDir(QString::fromStdString(kResources + "/" + folder)).entryList({"*.svg"}, QDir::Files, QDir::Name);
    for (const QString& entry : entries) {
        names.push_back(entry.toStdString());
    }
    return names;
}

// Assumes four bytes per pixel with alpha in the fourth byte, and counts a pixel as visible when
// its alpha is above half. For example, alphas of 0, 128, 255 and 127 give a count of 2.
std::size_t visiblePixels(const unsigned char* pixels, int width, int height)
{
    std::size_t count = 0;
    for (int i = 0; i < width * height; ++i) {
        count += pixels[4 * i + 3] > 127 ? 1 : 0;
    }
    return count;
}

// Reads the size from the bitmap itself, so the pixel buffer must really hold width times height
// RGBA pixels.
std::size_t visiblePixels(MapRenderTheme::Bitmap& bitmap)
{
    return visiblePixels(bitmap.getPixels(), bitmap.getWidth(), bitmap.getHeight());
}

} // namespace

// Loading happens with the Qt SVG processor installed, since the theme's images are resources that
// processor can read.
TEST(OsmarenderTheme, LoadsWithManyLevelsAndALandBackground)
{
    ThemeSvgSlot svg;
    auto theme = loadTheme();
    ASSERT_TRUE(theme) << kOsmarenderThemeFile;
    // Lower bounds only, so the style can grow without this test changing. They catch a theme that
    // loads only partly.
    EXPECT_GT(theme->getLevelCount(), 150);
    EXPECT_GT(theme->rulesList.size(), 40u);
    // Land, not white and not water: sea comes from the map's own polygons.
    EXPECT_EQ(static_cast<uint32_t>(theme->getMapBackground()), 0xF2EFE9FFu);
    // The render theme is torn down explicitly before the shared pointer goes away.
    theme->destroy();
}

// Each distinct src is checked once. The seen set skips repeats, because insert reports false for
// a value that is already present.
TEST(OsmarenderTheme, EveryImageIsACompiledInResourceThatDecodes)
{
    ThemeSvgSlot svg;
    const std::vector<std::string> sources = imageSources();
    ASSERT_GT(sources.size(), 40u);
    std::set<std::string> seen;
    for (const std::string& src : sources) {
        if (!seen.insert(src).second) {
            continue;
        }
        SCOPED_TRACE(src);
        // A relative or absolute file path would make the style depend on files installed next to
        // it, so every image must use the qrc:/ scheme.
        ASSERT_EQ(src.compare(0, 5, "qrc:/"), 0) << "the style must not depend on files beside it";
        auto properties = std::make_shared<MapRenderTheme::BitmapProperties>();
        properties->src = src;
        // The base directory "/nowhere/" means only a resource path can resolve, so a success here
        // proves the image came from the compiled-in resources.
        auto bitmap = MapRenderTheme::XmlUtils::createBitmap(*AGGGraphics::INSTANCE, "/nowhere/", properties);
        // createBitmap rewrites src in place by dropping the three letters of the scheme. For
        // example, "qrc:/symbols/cafe.svg" becomes ":/symbols/cafe.svg", which is the form QFile
        // understands as a resource path.
        EXPECT_EQ(properties->src, src.substr(3));
        EXPECT_TRUE(QFile::exists(QString::fromStdString(properties->src)));
        ASSERT_TRUE(bitmap);
        // At least 8 by 8 pixels with more than four visible pixels, so an image that decodes to
        // an empty or tiny picture still fails.
        EXPECT_GE(bitmap->getWidth(), 8);
        EXPECT_GE(bitmap->getHeight(), 8);
        EXPECT_GT(visiblePixels(*bitmap), 4u);
    }
}

// Every file in the resource folders is compiled in, and draws with pixels through
// both SVG engines; the two pictures cover about the same pixels, which they do not
// when a file strays outside what the own engine reads. The pictures go into one sheet
// (Qt left, own engine right) for a person to look at.
TEST(OsmarenderTheme, EverySymbolAndPatternDrawsAlikeThroughBothEngines)
{
    // Each picture is drawn at three times its own size, so differences between the two engines
    // show up over more pixels.
    const int scale = 3;
    std::vector<std::shared_ptr<AGGBitmap>> cells;
    int columns = 0;
    // columns counts files, one per Qt and own-engine pair, and ends up as the total over both
    // folders.
    for (const std::string folder : {"symbols", "patterns"}) {
        const std::vector<std::string> names = resourceFiles(folder);
        ASSERT_FALSE(names.empty()) << folder;
        for (const std::string& name : names) {
            SCOPED_TRACE(folder + "/" + name);
            // Qt reads the file from the compiled-in resources, while the own engine reads the
            // copy on disk at path. Both are the same file only while the resource file and the
            // folder agree, which the next line checks.
            const std::string resource = ":/" + folder + "/" + name;
            ASSERT_TRUE(QFile::exists(QString::fromStdString(resource))) << "missing from the resource file";

            QtSVGProcessor qt;
            SvgFileReader own;
            int qtWidth = 0;
            int qtHeight = 0;
            int ownWidth = 0;
            int ownHeight = 0;
            ASSERT_TRUE(qt.getImageDimensions(resource.c_str(), qtWidth, qtHeight));
            const std::string path = kResources + "/" + folder + "/" + name;
            ASSERT_TRUE(own.getImageDimensions(path.c_str(), ownWidth, ownHeight));
            // Both engines must report the same intrinsic size, because both pictures are drawn
            // into buffers of one size computed from Qt's answer.
            EXPECT_EQ(qtWidth, ownWidth);
            EXPECT_EQ(qtHeight, ownHeight);

            const int w = qtWidth * scale;
            const int h = qtHeight * scale;
            auto fromQt = std::make_shared<AGGBitmap>(w, h, 4);
            auto fromOwn = std::make_shared<AGGBitmap>(w, h, 4);
            int rw = 0;
            int rh = 0;
            // Both engines draw into buffers of exactly w by h pixels with four channels, the
            // layout visiblePixels assumes.
            ASSERT_TRUE(qt.loadImageFromFile(resource.c_str(), rw, rh, fromQt->getPixels(), w, h));
            ASSERT_TRUE(own.loadImageFromFile(path.c_str(), rw, rh, fromOwn->getPixels(), w, h));
            const std::size_t a = visiblePixels(*fromQt);
            const std::size_t b = visiblePixels(*fromOwn);
            // Each picture must cover more than a fiftieth of its area. For example, a 16 by 16
            // symbol drawn at 48 by 48 has 2304 pixels, and integer division makes the bar more
            // than 46 visible pixels.
            EXPECT_GT(a, static_cast<std::size_t>(w * h / 50));
            EXPECT_GT(b, static_cast<std::size_t>(w * h / 50));
            // The own engine leaves the last row and column empty and rounds curves a
            // little differently.
            const double allowed = 0.08 * std::max(a, b) + (w + h);
            EXPECT_LE(std::abs(static_cast<double>(a) - static_cast<double>(b)), allowed) << a << " / " << b;

            // Pad every cell to 48 x 48 for the sheet.
            for (auto& picture : {fromQt, fromOwn}) {
                auto cell = Pixels::filled(48, 48, MapGeneratorTest::Rgba{238, 238, 238, 255});
                for (int y = 0; y < std::min(h, 48); ++y) {
                    for (int x = 0; x < std::min(w, 48); ++x) {
                        const unsigned char* s = picture->getPixels() + 4 * (y * w + x);
                        unsigned char* d = cell->getPixels() + 4 * (y * 48 + x);
                        for (int c = 0; c < 3; ++c) {
                            // Blends each colour channel over the grey background by the source
                            // alpha. For example, a black pixel with alpha 255 gives 0, and any
                            // pixel with alpha 0 leaves 238. The cell's own alpha stays at 255,
                            // since only the first three channels are written.
                            d[c] = static_cast<unsigned char>((s[c] * s[3] + d[c] * (255 - s[3])) / 255);
                        }
                    }
                }
                cells.push_back(cell);
            }
            ++columns;
        }
    }
    // Eight pairs per row.
    const int perRow = 16;
    // White cells pad the list to a whole number of rows. For example, 50 files make 100 cells,
    // and 12 white cells bring that to 112, which is seven rows of 16.
    while (cells.size() % perRow != 0) {
        cells.push_back(Pixels::filled(48, 48, MapGeneratorTest::Rgba{255, 255, 255, 255}));
    }
    // stitch takes the cells in order, row by row, with the column and row counts it is given.
    // Those counts only divide evenly because of the padding above.
    auto sheet = Pixels::stitch(cells, perRow, static_cast<int>(cells.size() / perRow));
    ASSERT_TRUE(sheet);
    const std::string folder = std::string(TESSELIN_TEST_OUTPUT_DIR) + "/osmarender";
    // mkpath creates the output folder and any missing parents, so the PNG can be written on a
    // fresh build tree.
    QDir().mkpath(QString::fromStdString(folder));
    EXPECT_TRUE(Pixels::writePng(folder + "/symbols.png", *sheet));
    // Checked last, so a short resource folder still gets its sheet written before failing.
    EXPECT_GE(columns, 50);
}

namespace {

using Tags = std::vector<std::pair<std::string, std::string>>;

// One row of the tag-group table: which kind of element to match, its tags, the zoom and, for ways
// only, whether it is closed.
struct TagCase {
    const char* group;
    // True means the tags are matched as a node with matchNode, and false means a way with
    // matchWay. The closed flag is read only for ways.
    bool node;
    Tags tags;
    // Held as uint8_t, so any message printing it converts it to int first, or it would print as a
    // character.
    uint8_t zoom;
    bool closed;
    // Kinds of call that must come, each at least as often as listed.
    std::vector<RenderCall::Kind> expected;
    // The symbol file a point or area symbol must show, or the text one caption or way
    // text must carry ("" for none).
    std::string symbol = "";
    std::string text = "";
};

// Lets gtest print a case by its group name instead of dumping raw bytes.
std::ostream& operator<<(std::ostream& os, const TagCase& c) { return os << c.group; }

using K = RenderCall::Kind;

// N and W only make the node flag readable in the table. The country and suburb cases expect the
// caption in capitals rather than as tagged, and the peak case expects its elevation as one of two
// captions.
std::vector<TagCase> tagCases()
{
    const bool N = true;
    const bool W = false;
    return {
        // Water.
        {"sea polygon", W, {{"natural", "sea"}}, 8, true, {K::AREA}},
        {"sea tile", W, {{"natural", "water"}}, 14, true, {K::AREA}},
        {"land polygon", W, {{"natural", "nosea"}}, 10, true, {K::AREA}},
        {"lake", W, {{"natural", "water"}, {"name", "Lake"}}, 14, true, {K::AREA, K::AREA_CAPTION}, "", "Lake"},
        {"riverbank", W, {{"waterway", "riverbank"}}, 12, true, {K::AREA}},
        {"river", W, {{"waterway", "river"}, {"name", "Rhine"}}, 14, false, {K::WAY, K::WAY_TEXT}, "", "Rhine"},
        {"river overview", W, {{"waterway", "river"}}, 8, false, {K::WAY}},
        {"stream", W, {{"waterway", "stream"}}, 15, false, {K::WAY}},
        {"canal", W, {{"waterway", "canal"}}, 13, false, {K::WAY}},
        {"culvert", W, {{"waterway", "stream"}, {"tunnel", "culvert"}}, 16, false, {K::WAY}},
        {"coastline", W, {{"natural", "coastline"}}, 8, false, {K::WAY}},
        // Land use and cover.
        {"forest with pattern", W, {{"landuse", "forest"}}, 14, true, {K::AREA, K::AREA}},
        {"forest overview", W, {{"landuse", "forest"}}, 8, true, {K::AREA}},
        {"wood", W, {{"natural", "wood"}}, 14, true, {K::AREA, K::AREA}},
        {"residential", W, {{"landuse", "residential"}}, 12, true, {K::AREA}},
        {"industrial", W, {{"landuse", "industrial"}}, 13, true, {K::AREA}},
        {"farmland", W, {{"landuse", "farmland"}}, 12, true, {K::AREA}},
        {"meadow", W, {{"landuse", "meadow"}}, 12, true, {K::AREA}},
        {"wetland", W, {{"natural", "wetland"}}, 14, true, {K::AREA, K::AREA}},
        {"cemetery", W, {{"landuse", "cemetery"}}, 16, true, {K::AREA, K::AREA}},
        {"park", W, {{"leisure", "park"}, {"name", "Town Park"}}, 15, true, {K::AREA, K::AREA_CAPTION}, "", "Town Park"},
        {"pitch", W, {{"leisure", "pitch"}}, 15, true, {K::AREA}},
        {"pedestrian square", W, {{"highway", "pedestrian"}, {"area", "yes"}}, 15, true, {K::AREA}},
        // Buildings and aeroways.
        {"building", W, {{"building", "yes"}}, 15, true, {K::AREA}},
        {"church building", W, {{"building", "church"}}, 15, true, {K::AREA, K::AREA}},
        {"aerodrome", W, {{"aeroway", "aerodrome"}}, 12, true, {K::AREA}},
        {"runway", W, {{"aeroway", "runway"}}, 14, false, {K::WAY}},
        {"taxiway", W, {{"aeroway", "taxiway"}}, 14, false, {K::WAY}},
        // Roads: casing and core, also as closed loops such as roundabouts.
        {"motorway", W, {{"highway", "motorway"}}, 14, false, {K::WAY, K::WAY}},
        {"motorway overview", W, {{"highway", "motorway"}}, 6, false, {K::WAY}},
        {"motorway link", W, {{"highway", "motorway_link"}}, 14, false, {K::WAY, K::WAY}},
        {"trunk", W, {{"highway", "trunk"}}, 14, false, {K::WAY, K::WAY}},
        {"primary", W, {{"highway", "primary"}}, 14, false, {K::WAY, K::WAY}},
        {"primary roundabout", W, {{"highway", "primary"}, {"junction", "roundabout"}}, 16, true, {K::WAY, K::WAY}},
        {"primary link", W, {{"highway", "primary_link"}}, 14, false, {K::WAY, K::WAY}},
        {"secondary", W, {{"highway", "secondary"}}, 14, false, {K::WAY, K::WAY}},
        {"tertiary", W, {{"highway", "tertiary"}}, 14, false, {K::WAY, K::WAY}},
        {"unclassified", W, {{"highway", "unclassified"}}, 14, false, {K::WAY, K::WAY}},
        {"residential", W, {{"highway", "residential"}}, 14, false, {K::WAY, K::WAY}},
        {"residential overview", W, {{"highway", "residential"}}, 12, false, {K::WAY}},
        {"living street", W, {{"highway", "living_street"}}, 15, false, {K::WAY, K::WAY}},
        {"service", W, {{"highway", "service"}}, 15, false, {K::WAY, K::WAY}},
        {"pedestrian", W, {{"highway", "pedestrian"}}, 15, false, {K::WAY, K::WAY}},
        {"track", W, {{"highway", "track"}}, 15, false, {K::WAY}},
        {"path", W, {{"highway", "path"}}, 15, false, {K::WAY}},
        {"footway", W, {{"highway", "footway"}}, 15, false, {K::WAY}},
        {"cycleway", W, {{"highway", "cycleway"}}, 15, false, {K::WAY}},
        {"steps", W, {{"highway", "steps"}}, 16, false, {K::WAY}},
        {"tunnel", W, {{"highway", "primary"}, {"tunnel", "yes"}}, 15, false, {K::WAY, K::WAY}},
        {"bridge", W, {{"highway", "primary"}, {"bridge", "yes"}}, 15, false, {K::WAY, K::WAY, K::WAY}},
        {"one-way", W, {{"highway", "residential"}, {"oneway", "yes"}}, 17, false, {K::WAY, K::WAY_SYMBOL}, "oneway.svg"},
        {"one-way against", W, {{"highway", "residential"}, {"oneway", "-1"}}, 17, false, {K::WAY_SYMBOL},
         "oneway_reverse.svg"},
        {"road name", W, {{"highway", "residential"}, {"name", "Main Street"}}, 16, false, {K::WAY_TEXT}, "",
         "Main Street"},
        {"road ref", W, {{"highway", "primary"}, {"ref", "B 191"}}, 12, false, {K::WAY_TEXT}, "", "B 191"},
        // Railways, ferries, boundaries, barriers.
        {"railway", W, {{"railway", "rail"}}, 14, false, {K::WAY, K::WAY}},
        {"railway overview", W, {{"railway", "rail"}}, 8, false, {K::WAY}},
        {"railway bridge", W, {{"railway", "rail"}, {"bridge", "yes"}}, 15, false, {K::WAY, K::WAY, K::WAY}},
        {"tram", W, {{"railway", "tram"}}, 15, false, {K::WAY}},
        {"ferry", W, {{"route", "ferry"}}, 12, false, {K::WAY}},
        {"country border", W, {{"boundary", "administrative"}, {"admin_level", "2"}}, 8, false, {K::WAY, K::WAY}},
        {"state border", W, {{"boundary", "administrative"}, {"admin_level", "4"}}, 10, false, {K::WAY}},
        {"municipal border", W, {{"boundary", "administrative"}, {"admin_level", "8"}}, 13, false, {K::WAY}},
        {"fence", W, {{"barrier", "fence"}}, 17, false, {K::WAY}},
        {"hedge", W, {{"barrier", "hedge"}}, 17, true, {K::WAY}},
        {"wall", W, {{"barrier", "wall"}}, 17, false, {K::WAY}},
        // Places by rank.
        {"country", N, {{"place", "country"}, {"name", "Liechtenstein"}}, 6, false, {K::POI_CAPTION}, "",
         "LIECHTENSTEIN"},
        {"city", N, {{"place", "city"}, {"name", "Zurich"}}, 8, false, {K::POI_CIRCLE, K::POI_CAPTION}, "", "Zurich"},
        {"town", N, {{"place", "town"}, {"name", "Vaduz"}}, 12, false, {K::POI_CAPTION}, "", "Vaduz"},
        {"village", N, {{"place", "village"}, {"name", "Triesen"}}, 14, false, {K::POI_CAPTION}, "", "Triesen"},
        {"hamlet", N, {{"place", "hamlet"}, {"name", "Masescha"}}, 16, false, {K::POI_CAPTION}, "", "Masescha"},
        {"suburb", N, {{"place", "suburb"}, {"name", "Ebenholz"}}, 13, false, {K::POI_CAPTION}, "", "EBENHOLZ"},
        // Points of interest: symbol and name.
        {"restaurant", N, {{"amenity", "restaurant"}, {"name", "Adler"}}, 18, false, {K::POI_SYMBOL, K::POI_CAPTION},
         "restaurant.svg", "Adler"},
        {"cafe", N, {{"amenity", "cafe"}}, 17, false, {K::POI_SYMBOL}, "cafe.svg"},
        {"fast food", N, {{"amenity", "fast_food"}}, 17, false, {K::POI_SYMBOL}, "fast_food.svg"},
        {"pub", N, {{"amenity", "pub"}}, 17, false, {K::POI_SYMBOL}, "pub.svg"},
        {"bar", N, {{"amenity", "bar"}}, 17, false, {K::POI_SYMBOL}, "bar.svg"},
        {"hotel", N, {{"tourism", "hotel"}, {"name", "Real"}}, 18, false, {K::POI_SYMBOL, K::POI_CAPTION}, "hotel.svg",
         "Real"},
        {"hostel", N, {{"tourism", "hostel"}}, 17, false, {K::POI_SYMBOL}, "hostel.svg"},
        {"camp site", N, {{"tourism", "camp_site"}}, 16, false, {K::POI_SYMBOL}, "camp_site.svg"},
        {"alpine hut", N, {{"tourism", "alpine_hut"}}, 15, false, {K::POI_SYMBOL}, "alpine_hut.svg"},
        {"supermarket", N, {{"shop", "supermarket"}}, 17, false, {K::POI_SYMBOL}, "supermarket.svg"},
        {"bakery", N, {{"shop", "bakery"}}, 17, false, {K::POI_SYMBOL}, "bakery.svg"},
        {"other shop", N, {{"shop", "books"}}, 17, false, {K::POI_SYMBOL}, "shop.svg"},
        {"bus stop", N, {{"highway", "bus_stop"}}, 17, false, {K::POI_SYMBOL}, "bus_stop.svg"},
        {"station", N, {{"railway", "station"}, {"name", "Schaan"}}, 16, false, {K::POI_SYMBOL, K::POI_CAPTION},
         "railway_station.svg", "Schaan"},
        {"station overview", N, {{"railway", "station"}}, 13, false, {K::POI_CIRCLE}},
        {"airport", N, {{"aeroway", "aerodrome"}}, 12, false, {K::POI_SYMBOL}, "aerodrome.svg"},
        {"parking", N, {{"amenity", "parking"}}, 16, false, {K::POI_SYMBOL}, "parking.svg"},
        {"parking area", W, {{"amenity", "parking"}}, 17, true, {K::AREA, K::AREA_SYMBOL}, "parking.svg"},
        {"fuel", N, {{"amenity", "fuel"}}, 16, false, {K::POI_SYMBOL}, "fuel.svg"},
        {"hospital", N, {{"amenity", "hospital"}}, 15, false, {K::POI_SYMBOL}, "hospital.svg"},
        {"pharmacy", N, {{"amenity", "pharmacy"}}, 17, false, {K::POI_SYMBOL}, "pharmacy.svg"},
        {"doctors", N, {{"amenity", "doctors"}}, 17, false, {K::POI_SYMBOL}, "doctors.svg"},
        {"school", N, {{"amenity", "school"}}, 17, false, {K::POI_SYMBOL}, "school.svg"},
        {"university", N, {{"amenity", "university"}}, 17, false, {K::POI_SYMBOL}, "university.svg"},
        {"church", N, {{"amenity", "place_of_worship"}, {"religion", "christian"}}, 17, false, {K::POI_SYMBOL},
         "christian.svg"},
        {"mosque", N, {{"amenity", "place_of_worship"}, {"religion", "muslim"}}, 17, false, {K::POI_SYMBOL},
         "muslim.svg"},
        {"worship", N, {{"amenity", "place_of_worship"}}, 17, false, {K::POI_SYMBOL}, "place_of_worship.svg"},
        {"temple", N, {{"amenity", "place_of_worship"}, {"religion", "buddhist"}}, 17, false, {K::POI_SYMBOL},
         "place_of_worship.svg"},
        {"information", N, {{"tourism", "information"}}, 17, false, {K::POI_SYMBOL}, "information.svg"},
        {"viewpoint", N, {{"tourism", "viewpoint"}}, 16, false, {K::POI_SYMBOL}, "viewpoint.svg"},
        {"museum", N, {{"tourism", "museum"}}, 16, false, {K::POI_SYMBOL}, "museum.svg"},
        {"castle", N, {{"historic", "castle"}}, 15, false, {K::POI_SYMBOL}, "castle.svg"},
        {"toilets", N, {{"amenity", "toilets"}}, 17, false, {K::POI_SYMBOL}, "toilets.svg"},
        {"post office", N, {{"amenity", "post_office"}}, 17, false, {K::POI_SYMBOL}, "post_office.svg"},
        {"post box", N, {{"amenity", "post_box"}}, 18, false, {K::POI_SYMBOL}, "post_box.svg"},
        {"police", N, {{"amenity", "police"}}, 17, false, {K::POI_SYMBOL}, "police.svg"},
        {"bank", N, {{"amenity", "bank"}}, 17, false, {K::POI_SYMBOL}, "bank.svg"},
        {"peak", N, {{"natural", "peak"}, {"name", "Grauspitz"}, {"ele", "2599"}}, 14, false,
         {K::POI_SYMBOL, K::POI_CAPTION, K::POI_CAPTION}, "peak.svg", "2599"},
        {"volcano", N, {{"natural", "volcano"}}, 14, false, {K::POI_SYMBOL}, "volcano.svg"},
        {"house number", N, {{"addr:housenumber", "12a"}}, 18, false, {K::POI_CAPTION}, "", "12a"},
        {"house number on building", W, {{"building", "yes"}, {"addr:housenumber", "7"}}, 18, true,
         {K::AREA, K::AREA_CAPTION}, "", "7"},
    };
}

// The theme is loaded once for the whole suite and shared by every case and by the TEST_F below,
// because matching does not need a fresh theme per case.
class OsmarenderTagGroups : public ::testing::TestWithParam<TagCase> {
protected:
    static void SetUpTestSuite()
    {
        // The Qt processor is installed before the theme loads, so the theme's symbol images
        // decode through it.
        svg = std::make_unique<ThemeSvgSlot>();
        theme = loadTheme();
    }
    static void TearDownTestSuite()
    {
        // Loading may have failed and left theme empty, which is why each test asserts on theme
        // before using it.
        if (theme) {
            theme->destroy();
        }
        // Teardown runs in the reverse order of setup: the theme goes first, then the previous SVG
        // processor is restored.
        theme.reset();
        svg.reset();
    }
    static std::unique_ptr<ThemeSvgSlot> svg;
    static std::shared_ptr<MapRenderTheme::RenderTheme> theme;
};

std::unique_ptr<ThemeSvgSlot> OsmarenderTagGroups::svg;
std::shared_ptr<MapRenderTheme::RenderTheme> OsmarenderTagGroups::theme;

// Takes the picture's file name from a recorded symbol call. A WAY_SYMBOL instruction is read as a
// LineSymbol, and every other kind it is called with is read as a Symbol.
std::string symbolFile(const RenderCall& call)
{
    std::shared_ptr<MapRenderTheme::BitmapProperties> properties;
    std::shared_ptr<MapRenderTheme::Bitmap> bitmap;
    if (call.kind == K::WAY_SYMBOL) {
        const auto* s = static_cast<const MapRenderTheme::LineSymbol*>(call.instruction);
        properties = s->bitmapProperties;
        bitmap = s->bitmap;
    } else {
        const auto* s = static_cast<const MapRenderTheme::Symbol*>(call.instruction);
        properties = s->bitmapProperties;
        bitmap = s->bitmap;
    }
    // A failed expectation rather than an assertion, since this helper returns a value, and the
    // name is still reported when the picture is missing.
    EXPECT_TRUE(bitmap) << "a symbol without picture draws nothing";
    const std::string& src = properties->src;
    // Keeps only the part after the last slash. With no slash at all, find_last_of returns npos,
    // npos + 1 wraps to 0, and the whole src is returned.
    return src.substr(src.find_last_of('/') + 1);
}

} // namespace

TEST_P(OsmarenderTagGroups, GetDrawn)
{
    ASSERT_TRUE(theme);
    const TagCase& c = GetParam();
    std::vector<MapCore::Tag> tags;
    for (const auto& [key, value] : c.tags) {
        tags.emplace_back(key, value);
    }
    RecordingRenderCallback recorder;
    if (c.node) {
        theme->matchNode(recorder, tags, c.zoom);
    } else {
        theme->matchWay(recorder, tags, c.zoom,
                        c.closed ? MapRenderTheme::RuleDefsClosed::YES : MapRenderTheme::RuleDefsClosed::NO);
    }
    // Each distinct expected kind is counted once and compared as a lower bound. For example,
    // {WAY, WAY} needs at least two WAY calls, and extra calls of any kind are allowed.
    for (K kind : std::set<K>(c.expected.begin(), c.expected.end())) {
        const auto want = std::count(c.expected.begin(), c.expected.end(), kind);
        const auto got = std::count_if(recorder.calls.begin(), recorder.calls.end(),
                                       [kind](const RenderCall& call) { return call.kind == kind; });
        EXPECT_GE(got, want) << "call kind " << kind;
    }
    // Collects the file of every point, area and way symbol call and requires exactly one of them,
    // so a case matching two symbols fails even if one of them is right.
    if (!c.symbol.empty()) {
        std::vector<std::string> files;
        for (const RenderCall& call : recorder.calls) {
            if (call.kind == K::POI_SYMBOL || call.kind == K::AREA_SYMBOL || call.kind == K::WAY_SYMBOL) {
                files.push_back(symbolFile(call));
            }
        }
        EXPECT_EQ(files, std::vector<std::string>{c.symbol});
    }
    // Any recorded call carrying the expected text passes, whether it is a caption or text along a
    // way.
    if (!c.text.empty()) {
        EXPECT_TRUE(std::any_of(recorder.calls.begin(), recorder.calls.end(),
                                [&](const RenderCall& call) { return call.text == c.text; }))
            << ::testing::PrintToString(recorder.summary());
    }
}

// Each case becomes its own named test so failures point at the group.
INSTANTIATE_TEST_SUITE_P(EveryGroup, OsmarenderTagGroups, ::testing::ValuesIn(tagCases()),
                         [](const ::testing::TestParamInfo<TagCase>& testInfo) {
                             std::string name = testInfo.param.group;
                             // gtest test names allow only letters, digits and underscores, so
                             // every other character becomes an underscore. For example, "one-way
                             // against" becomes "one_way_against_" followed by its index.
                             for (char& ch : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) {
                                     ch = '_';
                                 }
                             }
                             // The index keeps names unique where two rows share a group name, as
                             // the two "residential" rows do.
                             return name + "_" + std::to_string(testInfo.index);
                         });

// What must stay away: small things in the overview, lines on areas, road names before
// the streets read.
TEST_F(OsmarenderTagGroups, SmallThingsStayOutOfTheOverview)
{
    // This test uses the same fixture, so it shares the suite's loaded theme and SVG slot.
    ASSERT_TRUE(theme);
    struct Quiet {
        Tags tags;
        uint8_t zoom;
        bool closed;
        bool node;
    };
    // Each entry must produce no render calls at all at its zoom. These zooms sit below the ones
    // at which the tag-group table expects the same tags to draw.
    const std::vector<Quiet> quiet = {
        {{{"building", "yes"}}, 12, true, false},
        {{{"highway", "footway"}}, 11, false, false},
        {{{"highway", "residential"}}, 10, false, false},
        {{{"amenity", "restaurant"}}, 14, false, true},
        {{{"addr:housenumber", "3"}}, 16, false, true},
        {{{"barrier", "fence"}}, 14, false, false},
        {{{"place", "hamlet"}, {"name", "X"}}, 10, false, true},
    };
    for (const Quiet& q : quiet) {
        std::vector<MapCore::Tag> tags;
        for (const auto& [key, value] : q.tags) {
            tags.emplace_back(key, value);
        }
        RecordingRenderCallback recorder;
        if (q.node) {
            theme->matchNode(recorder, tags, q.zoom);
        } else {
            theme->matchWay(recorder, tags, q.zoom,
                            q.closed ? MapRenderTheme::RuleDefsClosed::YES : MapRenderTheme::RuleDefsClosed::NO);
        }
        // Only the first tag is printed, together with the zoom and the recorded calls, to say
        // which entry drew.
        EXPECT_TRUE(recorder.calls.empty()) << q.tags.front().first << "=" << q.tags.front().second << " at "
                                            << int(q.zoom) << ": " << ::testing::PrintToString(recorder.summary());
    }
    // A pedestrian area is filled, not outlined as a street.
    RecordingRenderCallback recorder;
    std::vector<MapCore::Tag> square = {{"highway", "pedestrian"}, {"area", "yes"}};
    // The same tags and closed flag as the "pedestrian square" case, one zoom higher. A WAY call
    // of any kind fails here, so the fill must come without a street outline.
    theme->matchWay(recorder, square, 16, MapRenderTheme::RuleDefsClosed::YES);
    for (const RenderCall& call : recorder.calls) {
        EXPECT_NE(call.kind, K::WAY);
    }
}
