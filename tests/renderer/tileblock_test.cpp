// A 3 x 3 block of tiles rendered through label placement and the dependency cache in
// several orders. Items are laid out in block-wide pixels; every tile gets, like map
// data does, all items whose point lies on it or within 64 pixels of it.
#include "renderer/LabelPlacement.h"
#include "renderer/support/LabelFixtures.h"
#include "renderer/support/PlacementHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

using namespace MapGenerator;
using MapGeneratorTest::Box;
using MapGeneratorTest::boxOf;
using MapGeneratorTest::LabelFactory;
using MapGeneratorTest::runPlacement;
using MapGeneratorTest::TileItems;

namespace {

// Block tile (col, row) is map tile (kX0 + col, kY0 + row) at kBlockZoom, with T pixels per tile
// side.
const double T = 256.0;
const int64_t kX0 = 100;
const int64_t kY0 = 200;
const uint8_t kBlockZoom = 16;

// Coordinates are block-wide pixels; style indexes World::styles, and priority comes from the
// range -1 to 4.
struct Poi {
    std::string name;
    double x;
    double y;
    int style;
    bool hasSymbol;
    int priority;
};

struct Area {
    std::string name;
    double x;
    double y;
    int style;
};

// The theme: caption paints and symbol bitmaps shared by all items of a style.
struct Style {
    std::shared_ptr<MapRenderTheme::Paint> fill;
    std::shared_ptr<MapRenderTheme::Paint> stroke;
    std::shared_ptr<MapRenderTheme::Bitmap> bitmap;
};

// Builds a fixed random layout from a seed, so every order in a test sees exactly the same items.
class World {
public:
    explicit World(unsigned seed)
    {
        // Style 1 has no stroke paint, so captions without a stroke are covered too.
        styles = {{LabelFactory::paint(6, 10), LabelFactory::paint(7, 11), LabelFactory::bitmap(14, 14)},
                  {LabelFactory::paint(5, 9), nullptr, LabelFactory::bitmap(20, 12)},
                  {LabelFactory::paint(8, 13), LabelFactory::paint(8, 14), LabelFactory::bitmap(10, 18)}};
        std::mt19937 random(seed);
        // Points may fall up to 30 pixels outside the 768-pixel block, so items that only reach
        // into the block are included.
        std::uniform_real_distribution<double> pos(-30.0, 3 * T + 30.0);
        std::uniform_int_distribution<int> style(0, 2);
        std::uniform_int_distribution<int> priority(-1, 4);
        std::bernoulli_distribution symbol(0.75);
        // Half of the points crowd the seams and corners between the tiles.
        std::uniform_int_distribution<int> seam(0, 3);
        std::uniform_real_distribution<double> off(-24.0, 24.0);
        // A seam coordinate lies within 24 pixels of 0, 256, 512 or 768; seam 2 with offset -10
        // gives 502, just left of the third column.
        auto coordinate = [&](bool nearSeam) { return nearSeam ? seam(random) * T + off(random) : pos(random); };
        for (int i = 0; i < 160; ++i) {
            // Even i puts x near a seam; multiples of four also put y near one, landing those
            // points near tile corners.
            const bool crowd = i % 2 == 0;
            const bool corner = i % 4 == 0;
            pois.push_back({"poi" + std::to_string(i), coordinate(crowd), coordinate(corner), style(random),
                            symbol(random), priority(random)});
        }
        for (int i = 0; i < 30; ++i) {
            areas.push_back(
                {"Area number " + std::to_string(i), coordinate(i % 2 == 0), coordinate(i % 3 == 0), style(random)});
        }
    }

    // The items of block tile (col, row), in its own pixels.
    TileItems itemsOf(int col, int row) const
    {
        // Keeps items whose point lies within 64 pixels of the tile and shifts them into its
        // pixels. A point at x = 300 is x 44 on column 1 and, being at most 256 + 64 = 320, also x
        // 300 on column 0.
        const double ox = col * T;
        const double oy = row * T;
        auto near = [&](double x, double y) {
            return x >= ox - 64 && x <= ox + T + 64 && y >= oy - 64 && y <= oy + T + 64;
        };
        TileItems items;
        for (const Poi& p : pois) {
            if (!near(p.x, p.y)) {
                continue;
            }
            const Style& s = styles[static_cast<std::size_t>(p.style)];
            const double x = p.x - ox;
            const double y = p.y - oy;
            std::shared_ptr<SymbolContainer> symbol;
            if (p.hasSymbol) {
                symbol = std::make_shared<SymbolContainer>();
                // The bitmap's top-left is set so that the symbol is centred on the point.
                symbol->init(s.bitmap,
                             MapCore::Point(x - s.bitmap->getWidth() / 2, y - s.bitmap->getHeight() / 2), false,
                             0.0f, false, p.priority);
                items.symbols.push_back(symbol);
            }
            // A point's label gets its symbol, or null when it has none.
            items.labels.push_back(
                std::make_shared<PointTextContainer>(p.name, x, y, s.fill, s.stroke, symbol, false, p.priority));
        }
        for (const Area& a : areas) {
            if (!near(a.x, a.y)) {
                continue;
            }
            const Style& s = styles[static_cast<std::size_t>(a.style)];
            // Area labels never have a symbol and always take priority 1.
            items.areaLabels.push_back(std::make_shared<PointTextContainer>(a.name, a.x - ox, a.y - oy, s.fill,
                                                                            s.stroke, nullptr, false, 1));
        }
        return items;
    }

    std::vector<Style> styles;
    std::vector<Poi> pois;
    std::vector<Area> areas;
};

// One drawn item of a tile, in that tile's pixels.
struct Drawn {
    std::string what;  // label text, or "symbol"
    const void* image; // bitmap of a symbol
    Box box;
};

// Flattens a placement result into one list; symbols are told apart by their bitmap pointer, since
// their text is always "symbol".
std::vector<Drawn> drawnItems(const TileItems& out)
{
    std::vector<Drawn> items;
    for (const auto& l : out.labels) {
        items.push_back({l->text, nullptr, boxOf(*l)});
    }
    for (const auto& l : out.areaLabels) {
        items.push_back({l->text, nullptr, boxOf(*l)});
    }
    for (const auto& s : out.symbols) {
        items.push_back({"symbol", s->bitmap.get(), boxOf(*s)});
    }
    return items;
}

// Boxes match when every edge differs by less than 1e-6 pixel.
bool sameBox(const Box& a, const Box& b)
{
    return std::abs(a.left - b.left) < 1e-6 && std::abs(a.top - b.top) < 1e-6 && std::abs(a.right - b.right) < 1e-6
        && std::abs(a.bottom - b.bottom) < 1e-6;
}

struct Order {
    const char* name;
    std::vector<std::pair<int, int>> tiles;
};

// Seven orders: row by row, its reverse, centre first, corners first, and three shuffles with
// fixed seeds so that failures repeat.
std::vector<Order> orders()
{
    std::vector<std::pair<int, int>> rowMajor;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            rowMajor.emplace_back(col, row);
        }
    }
    std::vector<std::pair<int, int>> reverse(rowMajor.rbegin(), rowMajor.rend());
    // The centre, then the other eight tiles row by row.
    std::vector<std::pair<int, int>> centreFirst = {{1, 1}};
    for (const auto& t : rowMajor) {
        if (t != std::make_pair(1, 1)) {
            centreFirst.push_back(t);
        }
    }
    // The centre after its diagonal neighbours but before its side neighbours.
    const std::vector<std::pair<int, int>> cornersFirst = {{0, 0}, {2, 0}, {0, 2}, {2, 2}, {1, 1},
                                                           {1, 0}, {0, 1}, {2, 1}, {1, 2}};
    std::vector<Order> result = {{"rowMajor", rowMajor},
                                 {"reverse", reverse},
                                 {"centreFirst", centreFirst},
                                 {"cornersFirst", cornersFirst}};
    for (unsigned seed : {3u, 11u, 99u}) {
        std::vector<std::pair<int, int>> shuffled = rowMajor;
        std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(seed));
        result.push_back({seed == 3u ? "random3" : seed == 11u ? "random11" : "random99", shuffled});
    }
    return result;
}

class TileBlock : public ::testing::TestWithParam<unsigned> {};

TEST_P(TileBlock, EveryOrderGivesSeamlessLabelsWithoutOverlap)
{
    const World world(GetParam());
    for (const Order& order : orders()) {
        // A fresh placement per order, so no cached dependency from a previous order can help or
        // hinder this one.
        LabelPlacement placement;
        std::map<std::pair<int, int>, std::vector<Drawn>> drawn;
        std::map<std::pair<int, int>, int> rank;
        for (const auto& t : order.tiles) {
            // The right side is evaluated before rank[t] inserts (C++17 assignment order), so the
            // first tile gets 0, the second 1, and so on.
            rank[t] = static_cast<int>(rank.size());
            const MapCore::Tile tile(kX0 + t.first, kY0 + t.second, kBlockZoom);
            drawn[t] = drawnItems(runPlacement(placement, tile, world.itemsOf(t.first, t.second)));
        }

        std::size_t crossing = 0;
        for (const auto& [t, items] : drawn) {
            // No two items overlap on the tile.
            for (std::size_t i = 0; i < items.size(); ++i) {
                // Only the part of a box inside the tile counts; an item wholly off the tile clips
                // to empty and overlaps nothing.
                const Box a = items[i].box.clippedTo(T);
                for (std::size_t j = i + 1; j < items.size(); ++j) {
                    EXPECT_FALSE(!a.empty() && a.overlaps(items[j].box.clippedTo(T)))
                        << order.name << " tile " << t.first << "," << t.second << ": " << items[i].what << " "
                        << items[i].box.toString() << " and " << items[j].what << " " << items[j].box.toString();
                }
            }
            // Each item that reaches into another tile of the block is drawn there too,
            // whichever of the two was drawn first.
            for (const Drawn& item : items) {
                for (int dx = -1; dx <= 1; ++dx) {
                    for (int dy = -1; dy <= 1; ++dy) {
                        const std::pair<int, int> n(t.first + dx, t.second + dy);
                        // Neighbours outside the block, such as dx = -1 on column 0, were never
                        // drawn and are skipped.
                        if ((dx == 0 && dy == 0) || drawn.count(n) == 0) {
                            continue;
                        }
                        // The box in the neighbour's pixels: a box from 250 to 270 on tile (0,0)
                        // becomes -6 to 14 on tile (1,0), since that tile starts T pixels further
                        // right.
                        const Box shifted{item.box.left - dx * T, item.box.top - dy * T, item.box.right - dx * T,
                                          item.box.bottom - dy * T};
                        if (shifted.clippedTo(T).empty()) {
                            continue;
                        }
                        // Counts every item and neighbour pair that is checked, so the final check
                        // can show the seams were really tested.
                        ++crossing;
                        const auto& there = drawn[n];
                        const bool found = std::any_of(there.begin(), there.end(), [&](const Drawn& d) {
                            // The copy must have the same text, the same bitmap object and the
                            // same shifted box.
                            return d.what == item.what && d.image == item.image && sameBox(d.box, shifted);
                        });
                        EXPECT_TRUE(found) << order.name << ": " << item.what << " " << item.box.toString()
                                           << " of tile " << t.first << "," << t.second << " (drawn "
                                           << (rank[t] < rank[n] ? "before" : "after") << ") missing from tile "
                                           << n.first << "," << n.second;
                    }
                }
            }
        }
        EXPECT_GT(crossing, 20u) << order.name << ": the layout should exercise the seams";
    }
}

// Each seed is a different layout, run through all seven orders.
INSTANTIATE_TEST_SUITE_P(Layouts, TileBlock, ::testing::Values(1u, 5u, 23u, 77u));

} // namespace
