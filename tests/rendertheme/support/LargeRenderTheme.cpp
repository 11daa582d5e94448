/*
 * Generates the XML text of a large render theme for tests. A Generator with a fixed seed writes
 * the header and a style menu, then nested way rules (areas, roads, other line kinds, value-list
 * groups) and then node rules. Colours, category ids, dash lengths and font sizes are drawn from
 * that seeded random source. ThemeText tracks rule nesting to indent lines, so every open must be
 * paired with a close in the right order. symbolFiles lists the 48 symbol paths that the theme's
 * symbol references cycle through.
 */
#include "rendertheme/support/LargeRenderTheme.h"

#include "mapreader/support/SeededRandom.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace TesselinTest {

namespace {

// Builds the XML text with its indentation and the nesting depth of rules.
class ThemeText {
public:
    // The tag is written at the current depth, and then the depth is raised, so child lines indent
    // two more spaces.
    void open(const std::string& attributes)
    {
        line("<rule " + attributes + ">");
        ++m_depth;
    }
    // The depth is lowered before the closing tag is written, so the closing tag lines up with its
    // opening tag.
    void close()
    {
        --m_depth;
        line("</rule>");
    }
    // Indents two spaces for the enclosing rendertheme element, plus two per open rule: depth 0
    // gives 2 spaces, depth 3 gives 8.
    void line(const std::string& text) { m_text += std::string(static_cast<std::size_t>(m_depth) * 2 + 2, ' ') + text + "\n"; }
    std::string& text() { return m_text; }

private:
    std::string m_text;
    int m_depth = 0;
};

// Each channel is 96 plus a draw from below(150), written as two hex digits. Eight bytes hold '#',
// six digits and the terminator; snprintf would cut the text short rather than overrun the buffer.
std::string colour(SeededRandom& random)
{
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", 96 + random.below(150), 96 + random.below(150),
                  96 + random.below(150));
    return text;
}

// Two decimals. For example, the road width 3.2 - 0.12 × 2 is written as "2.96".
std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// Has a leading space, so it can be appended straight after a rule's other attributes.
std::string zoom(int level)
{
    return " zoom-min=\"" + std::to_string(level) + "\"";
}

// Wraps at 48, so symbol number 50 becomes "symbols/s2.png"; this keeps every reference inside the
// list that symbolFiles returns.
std::string symbolName(int i)
{
    return "symbols/s" + std::to_string(i % 48) + ".png";
}

// There are 25 road classes. Their position in this list sets each class's line width, minimum
// zoom and whether link, name and path-text rules are added.
const char* const kHighways[] = {"motorway",  "trunk",       "primary",   "secondary", "tertiary",
                                 "unclassified", "residential", "living_street", "service", "pedestrian",
                                 "track",     "footway",     "path",      "cycleway",  "bridleway",
                                 "steps",     "road",        "construction", "raceway", "busway",
                                 "bus_guideway", "escape",   "corridor",  "proposed",  "platform"};
// A single pipe-separated value list, used as is in one surface rule.
const char* const kSurfaces = "unpaved|gravel|dirt|grass|ground|sand|mud|compacted|fine_gravel|pebblestone|"
                              "wood|earth|grass_paver|sett|cobblestone|unhewn_cobblestone|paving_stones|metal|"
                              "rock|snow";

// Values of keys that the test maps hold and of many that they do not, twenty a key at most.
struct Family {
    const char* key;
    std::vector<const char*> values;
};

// Built once on first call and returned by reference; later calls reuse the same vector.
const std::vector<Family>& areaFamilies()
{
    static const std::vector<Family> families = {
        {"landuse", {"residential", "commercial", "retail", "industrial", "farmland", "farmyard", "forest",
                     "meadow", "grass", "cemetery", "allotments", "orchard", "vineyard", "quarry", "military",
                     "railway", "garages", "brownfield", "greenfield", "construction"}},
        {"natural", {"water", "wood", "scrub", "heath", "grassland", "wetland", "beach", "sand", "bare_rock",
                     "scree", "glacier", "mud", "shingle", "fell", "rock"}},
        {"leisure", {"park", "garden", "playground", "pitch", "stadium", "sports_centre", "golf_course",
                     "swimming_pool", "nature_reserve", "dog_park", "track", "marina", "water_park"}},
        {"amenity", {"parking", "school", "university", "college", "hospital", "kindergarten", "grave_yard",
                     "place_of_worship", "fountain", "marketplace", "bicycle_parking", "prison"}},
        {"building", {"yes", "house", "apartments", "church", "cathedral", "industrial", "commercial", "retail",
                      "garage", "roof", "school", "hospital", "public", "train_station", "hotel", "civic"}},
        {"man_made", {"pier", "breakwater", "works", "wastewater_plant", "water_works", "bridge", "tower",
                      "reservoir_covered"}},
        {"waterway", {"riverbank", "dock", "boatyard", "dam"}},
        {"aeroway", {"aerodrome", "apron", "runway", "taxiway", "helipad", "terminal"}},
    };
    return families;
}

const std::vector<Family>& lineFamilies()
{
    static const std::vector<Family> families = {
        {"railway", {"rail", "light_rail", "subway", "tram", "narrow_gauge", "preserved", "funicular", "monorail",
                     "disused", "abandoned", "miniature", "construction"}},
        {"waterway", {"river", "canal", "stream", "ditch", "drain", "brook", "weir", "lock_gate"}},
        {"aerialway", {"cable_car", "gondola", "chair_lift", "drag_lift", "t-bar", "j-bar", "platter", "rope_tow",
                       "magic_carpet", "zip_line"}},
        {"power", {"line", "minor_line", "cable"}},
        {"barrier", {"wall", "fence", "hedge", "retaining_wall", "city_wall", "guard_rail", "ditch", "kerb"}},
        {"piste:type", {"downhill", "nordic", "sled", "skitour", "hike", "sleigh", "snow_park"}},
        {"route", {"hiking", "foot", "bicycle", "mtb", "ski", "ferry", "bus", "tram", "train"}},
        {"boundary", {"administrative", "national_park", "protected_area", "forest"}},
    };
    return families;
}

const std::vector<Family>& pointFamilies()
{
    // "amenity" appears twice, so points opens two separate amenity rules, and ways uses each of
    // them as its own value group. ways reads the first twelve entries by index, so this list must
    // keep at least twelve families.
    static const std::vector<Family> families = {
        {"amenity", {"restaurant", "cafe", "pharmacy", "place_of_worship", "fuel", "post_office", "bank", "atm",
                     "bar", "pub", "fast_food", "ice_cream", "biergarten", "hospital", "doctors", "dentist",
                     "school", "kindergarten", "library", "theatre"}},
        {"amenity", {"cinema", "police", "fire_station", "townhall", "courthouse", "toilets", "drinking_water",
                     "telephone", "post_box", "recycling", "parking", "bicycle_parking", "bus_station", "taxi",
                     "car_rental", "charging_station", "shelter", "bench", "hunting_stand", "fountain"}},
        {"shop", {"bakery", "butcher", "supermarket", "convenience", "kiosk", "florist", "bicycle", "books",
                  "clothes", "shoes", "hairdresser", "optician", "chemist", "hardware", "doityourself", "car",
                  "car_repair", "mall", "department_store", "sports"}},
        {"tourism", {"hotel", "motel", "guest_house", "hostel", "alpine_hut", "camp_site", "caravan_site",
                     "museum", "attraction", "viewpoint", "information", "picnic_site", "zoo", "theme_park",
                     "artwork", "chalet", "wilderness_hut", "apartment"}},
        {"historic", {"castle", "ruins", "monument", "memorial", "archaeological_site", "wayside_cross",
                      "wayside_shrine", "boundary_stone", "city_gate", "fort"}},
        {"natural", {"peak", "volcano", "saddle", "spring", "cave_entrance", "tree", "cliff", "rock", "stone",
                     "glacier"}},
        {"place", {"city", "town", "village", "hamlet", "suburb", "neighbourhood", "locality", "isolated_dwelling",
                   "island", "islet"}},
        {"railway", {"station", "halt", "tram_stop", "subway_entrance", "level_crossing", "crossing"}},
        {"highway", {"bus_stop", "traffic_signals", "crossing", "mini_roundabout", "turning_circle", "motorway_junction",
                     "street_lamp", "stop", "give_way", "milestone"}},
        {"leisure", {"playground", "fitness_station", "picnic_table", "slipway", "sauna", "firepit"}},
        {"man_made", {"tower", "lighthouse", "windmill", "watermill", "water_tower", "mast", "chimney", "crane",
                      "survey_point", "adit"}},
        {"emergency", {"phone", "defibrillator", "fire_hydrant", "ambulance_station", "assembly_point"}},
        {"power", {"tower", "pole", "generator", "substation", "transformer"}},
        {"aeroway", {"aerodrome", "helipad", "gate", "windsock"}},
        {"barrier", {"gate", "bollard", "lift_gate", "stile", "cattle_grid", "toll_booth", "kissing_gate", "border_control"}},
        {"craft", {"brewery", "carpenter", "winery", "shoemaker", "tailor", "jeweller", "locksmith", "painter",
                   "plumber", "electrician", "photographer", "beekeeper", "blacksmith", "pottery", "sawmill"}},
        {"office", {"government", "company", "insurance", "lawyer", "estate_agent", "tax_advisor", "notary",
                    "architect", "travel_agent", "ngo", "association", "newspaper", "employment_agency"}},
        {"healthcare", {"clinic", "laboratory", "physiotherapist", "psychotherapist", "alternative", "blood_donation",
                        "midwife", "optometrist", "podiatrist", "rehabilitation"}},
        {"vending", {"parking_tickets", "public_transport_tickets", "cigarettes", "drinks", "sweets", "food",
                     "excrement_bags", "fuel", "newspapers", "stamps"}},
        {"sport", {"climbing", "swimming", "tennis", "soccer", "skiing", "golf", "equestrian", "shooting"}},
    };
    return families;
}

class Generator {
public:
    // The header and style menu go into a separate string, so the style menu comes before all
    // rules even though the rules are written into m_out afterwards. Way rules come before node
    // rules.
    std::string build()
    {
        std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<!-- Generated: the shape of a large downloaded map theme. -->\n"
                           "<rendertheme version=\"4\" map-background=\"#f8f4f0\" base-stroke-width=\"1\" "
                           "base-text-size=\"1\">\n";
        styleMenu(head);
        ways();
        points();
        return head + m_out.text() + "</rendertheme>\n";
    }

private:
    // Ids are "c" plus below(157), the same c0 to c156 range that styleMenu declares. Many rules
    // may share a category.
    std::string category() { return "cat=\"c" + std::to_string(m_random.below(157)) + "\" "; }

    // A dashed line gets a two-number dash array drawn from the random source. The cap defaults to
    // round; roads pass "butt" for tunnel casings and bridge layers.
    void lineInstruction(double width, bool dashed = false, const char* cap = "round")
    {
        std::string text = "<line stroke=\"" + colour(m_random) + "\" stroke-width=\"" + number(width) + "\"";
        if (dashed) {
            text += " stroke-dasharray=\"" + std::to_string(2 + m_random.below(6)) + "," +
                    std::to_string(2 + m_random.below(4)) + "\"";
        }
        m_out.line(text + " stroke-linecap=\"" + cap + "\"/>");
    }
    // The outline adds a thin stroke in a second random colour. Only buildings ask for it.
    void areaInstruction(bool outline)
    {
        std::string text = "<area fill=\"" + colour(m_random) + "\"";
        if (outline) {
            text += " stroke=\"" + colour(m_random) + "\" stroke-width=\"0.2\"";
        }
        m_out.line(text + "/>");
    }
    void caption(int priority, int dy)
    {
        m_out.line("<caption k=\"name\" dy=\"" + std::to_string(dy) + "\" font-size=\"" +
                   std::to_string(9 + m_random.below(4)) + "\" fill=\"" + colour(m_random) +
                   "\" stroke=\"#ffffff\" stroke-width=\"2.0\" priority=\"" + std::to_string(priority) + "\"/>");
    }
    // Each call takes the next symbol number, so symbol files are used in turn in generation order
    // and repeat every 48 calls.
    void symbol(int priority)
    {
        m_out.line("<symbol src=\"file:" + symbolName(m_symbols++) + "\" priority=\"" + std::to_string(priority) +
                   "\"/>");
    }
    void pathText(const char* key)
    {
        m_out.line(std::string("<pathText k=\"") + key + "\" font-size=\"" + std::to_string(9 + m_random.below(3)) +
                   "\" fill=\"#202020\" stroke=\"#ffffff\" stroke-width=\"2.0\"/>");
    }

    // Joins values[from, from + count) with '|', cut off at the end of the list. For example, with
    // 5 values, from 4 and count 3, only values[4] is used; a start past the end gives an empty
    // string.
    static std::string list(const std::vector<const char*>& values, std::size_t from, std::size_t count)
    {
        std::string text;
        for (std::size_t i = from; i < std::min(values.size(), from + count); ++i) {
            text += (text.empty() ? "" : "|") + std::string(values[i]);
        }
        return text;
    }

    // Declares 131 layers. Layers 0–5 are visible, and every fifth layer (0, 5, 10, …) is enabled.
    // Layer L gets c(L) and, if below 157, c(L + 131), so layers 0–25 hold two categories, the
    // rest hold one, and each of the 157 categories is declared once. Layers 7, 14, … 126 each
    // name the layer before them as an overlay.
    void styleMenu(std::string& out)
    {
        out += "  <stylemenu id=\"menu\" defaultvalue=\"standard\" defaultlang=\"en\">\n";
        for (int layer = 0; layer < 131; ++layer) {
            out += "    <layer id=\"l" + std::to_string(layer) + "\"" + (layer < 6 ? " visible=\"true\"" : "") +
                   (layer % 5 == 0 ? " enabled=\"true\"" : "") + ">\n";
            out += "      <name lang=\"en\" value=\"Layer " + std::to_string(layer) + "\"/>\n";
            for (int c = layer; c < 157; c += 131) {
                out += "      <cat id=\"c" + std::to_string(c) + "\"/>\n";
            }
            if (layer >= 6 && layer % 7 == 0) {
                out += "      <overlay id=\"l" + std::to_string(layer - 1) + "\"/>\n";
            }
            out += "    </layer>\n";
        }
        out += "  </stylemenu>\n";
    }

    // Roads: each class with its links, tunnels, bridges, surfaces, one-way arrows and
    // names, down to depth eight and nine for the rarest combinations.
    void roads()
    {
        m_out.open(category() + "k=\"highway\" v=\"*\"");
        int index = 0;
        for (const char* highway : kHighways) {
            // Width shrinks by 0.12 per class: motorway 3.2, index 10 gives 2.0, and the last
            // class (index 24) would get 0.32 but is raised to the 0.4 floor.
            const double width = std::max(0.4, 3.2 - 0.12 * index);
            // The first five classes start at zoom 8, indices 5–8 at zoom 12, and the rest at zoom
            // 13.
            const int from = index < 5 ? 8 : index < 9 ? 12 : 13;
            // The first twelve classes also match their link roads, for example
            // "motorway|motorway_link".
            m_out.open("k=\"highway\" v=\"" + std::string(highway) + (index < 12 ? "|" + std::string(highway) + "_link" : "") +
                       "\"" + zoom(from));
            // The tunnel branch adds a dashed butt-capped casing 0.6 wider than the road. Its
            // inner zoom-15 rule is closed together with it by the two closes that follow.
            m_out.open("k=\"tunnel\" v=\"yes\"");
            lineInstruction(width + 0.6, true, "butt");
            lineInstruction(width);
            m_out.open("k=\"*\" v=\"*\"" + zoom(15));
            if (index < 11) {
                pathText("name");
            }
            m_out.close();
            m_out.close();
            // Bridges draw three layers from widest to narrowest, so the road sits on top of two
            // casings.
            m_out.open("k=\"bridge\" v=\"yes|viaduct|boardwalk|movable|covered|aqueduct|trestle\"");
            lineInstruction(width + 1.2, false, "butt");
            lineInstruction(width + 0.6, false, "butt");
            lineInstruction(width);
            m_out.close();
            // This is the deepest branch: with the way rule counted, the smoothness rule sits nine
            // rules deep. The five closes after it unwind back to this tunnel|bridge rule, so the
            // area="yes" rule below is a sibling of the area "~|no" rule.
            m_out.open("k=\"tunnel|bridge\" v=\"~|no|false\"");
            m_out.open("k=\"area\" v=\"~|no\"");
            lineInstruction(width + 0.6);
            lineInstruction(width);
            m_out.open("k=\"*\" v=\"*\"" + zoom(14));
            m_out.open("k=\"surface\" v=\"" + std::string(kSurfaces) + "\"");
            // Each deeper condition (surface, then track grade, then smoothness from zoom 16) adds
            // a thinner dashed overlay at 0.4, 0.3 and 0.2 of the road width.
            lineInstruction(width * 0.4, true);
            m_out.open("k=\"tracktype\" v=\"grade3|grade4|grade5\"");
            lineInstruction(width * 0.3, true);
            m_out.open("k=\"smoothness\" v=\"bad|very_bad|horrible|very_horrible|impassable\"" + zoom(16));
            lineInstruction(width * 0.2, true);
            m_out.close();
            m_out.close();
            m_out.close();
            m_out.close();
            m_out.close();
            // Roads that are closed and tagged area=yes are filled with an outline instead of
            // drawn as lines.
            m_out.open("k=\"area\" v=\"yes\" closed=\"yes\"");
            areaInstruction(true);
            m_out.close();
            m_out.close();
            // Both arrow kinds use fixed symbol numbers 47 and 46, the last two names in the
            // symbol list. The running counter in symbol can also reach these names.
            m_out.open("k=\"oneway\" v=\"yes|true|1\"" + zoom(15));
            m_out.line("<lineSymbol src=\"file:" + symbolName(47) + "\" repeat=\"true\" repeat-gap=\"80\" "
                       "align-center=\"true\"/>");
            m_out.close();
            m_out.open("k=\"oneway\" v=\"-1\"");
            m_out.line("<lineSymbol src=\"file:" + symbolName(46) + "\" repeat=\"true\" repeat-gap=\"80\" "
                       "align-center=\"true\"/>");
            m_out.close();
            // Names appear from zoom 13, with path text only for the first twenty classes. The ref
            // rule is nested inside the name rule, so it applies only to named roads.
            m_out.open("k=\"name\" v=\"*\"" + zoom(13));
            if (index < 20) {
                pathText("name");
            }
            m_out.open("k=\"ref\" v=\"*\"" + zoom(15));
            lineInstruction(0.3, true);
            m_out.close();
            m_out.close();
            m_out.close();
            // The counter advances once per class and drives the width, zoom and cut-offs above.
            ++index;
        }
        m_out.close();
    }

    // Lines of other kinds, most of which the test maps lack.
    void otherLines()
    {
        // Each value i gets a minimum zoom of 10 + i % 5 only when i is even (i = 4 gives 14, i =
        // 5 gets none). Its main line is 1.0 + 0.1 × i wide and dashed when i % 3 == 0.
        for (const Family& family : lineFamilies()) {
            m_out.open(category() + "k=\"" + std::string(family.key) + "\" v=\"*\"");
            for (std::size_t i = 0; i < family.values.size(); ++i) {
                m_out.open("k=\"" + std::string(family.key) + "\" v=\"" + family.values[i] + "\"" +
                           (i % 2 == 0 ? zoom(10 + static_cast<int>(i % 5)) : std::string()));
                lineInstruction(1.0 + 0.1 * static_cast<double>(i), i % 3 == 0);
                lineInstruction(0.5, false);
                // Every third value gets a tunnel "~" condition and the rest get tunnel "yes"; in
                // both cases a dashed 0.8 line is nested under the value rule.
                m_out.open(i % 3 == 0 ? "k=\"tunnel\" v=\"~\"" : "k=\"tunnel\" v=\"yes\"");
                lineInstruction(0.8, true);
                m_out.close();
                m_out.close();
            }
            m_out.close();
        }
    }

    // Land use, land cover and buildings, with their names from zoom 16 on.
    void areas()
    {
        // One outer closed="yes" rule wraps all area families, so none of these rules applies to
        // open ways.
        m_out.open(category() + "k=\"*\" v=\"*\" closed=\"yes\"");
        for (const Family& family : areaFamilies()) {
            m_out.open(category() + "k=\"" + std::string(family.key) + "\" v=\"*\"");
            for (std::size_t i = 0; i < family.values.size(); ++i) {
                // Even values get a minimum zoom of 10 + i % 6: i = 0 gives 10, i = 8 gives 12.
                // Odd values get none.
                m_out.open("k=\"" + std::string(family.key) + "\" v=\"" + family.values[i] + "\"" +
                           (i % 2 == 0 ? zoom(10 + static_cast<int>(i % 6)) : std::string()));
                areaInstruction(std::string(family.key) == "building");
                m_out.open("k=\"*\" v=\"*\"" + zoom(15));
                lineInstruction(0.3);
                caption(10, 0);
                // Even values also get a symbol, but only for named areas at zoom 15 or more,
                // since it sits inside the zoom-15 rule.
                if (i % 2 == 0) {
                    m_out.open("k=\"name\" v=\"*\"");
                    symbol(5);
                    m_out.close();
                }
                m_out.close();
                m_out.close();
            }
            m_out.close();
        }
        m_out.close();
    }

    // Order matters for drawing: areas first, then roads, then other line kinds, then twelve
    // value-list groups. All of these sit under one way rule, which is closed at the end.
    void ways()
    {
        m_out.open("e=\"way\" k=\"*\" v=\"*\"");
        areas();
        roads();
        otherLines();
        // Rules that name a long list of values under any key, as large themes do for
        // things drawn alike whatever they are.
        for (int group = 0; group < 12; ++group) {
            // Group g joins up to twenty values of the g-th point family, under any key. For
            // example, group 0 matches a way whose value under any key is one of the twenty
            // amenity values listed first.
            m_out.open(category() + "k=\"*\" v=\"" + list(pointFamilies()[static_cast<std::size_t>(group)].values, 0, 20) +
                       "\"" + zoom(15));
            lineInstruction(0.5, true);
            // Three nested levels: a closed-way rule inside the list rule, and a "~" value rule
            // inside that. The three closes return to the way rule.
            m_out.open("k=\"*\" v=\"*\" closed=\"yes\"");
            lineInstruction(0.4, false);
            m_out.open("k=\"*\" v=\"~\"");
            lineInstruction(0.3, true);
            m_out.close();
            m_out.close();
            m_out.close();
        }
        m_out.close();
    }

    // Points of interest: a symbol and a caption for most kinds, deeper rules for the
    // names and the zoom levels of some.
    void points()
    {
        m_out.open("e=\"node\" k=\"*\" v=\"*\"");
        // Priority starts at 100 and drops by one per value across all families, with 1 as the
        // floor. The 100th value, the second railway value, is the first to get 1, and every value
        // after it keeps 1, so their captions use priorities 0 and −1.
        int priority = 100;
        for (const Family& family : pointFamilies()) {
            m_out.open(category() + "k=\"" + std::string(family.key) + "\" v=\"*\"");
            for (std::size_t i = 0; i < family.values.size(); ++i) {
                // Every fourth value that is not the last becomes a list of 2 + i % 3 values
                // starting at itself: i = 0 gives values 0–1, i = 4 gives 4–6, i = 8 gives 8–11,
                // cut off at the end. The values covered by a list still get their own rules
                // later, so some values match two rules.
                const bool list = i % 4 == 0 && i + 1 < family.values.size();
                // The local bool named list hides the static function, so the call must be
                // qualified with the class name.
                const std::string values = list ? Generator::list(family.values, i, 2 + i % 3) : family.values[i];
                m_out.open("k=\"" + std::string(family.key) + "\" v=\"" + values + "\"" +
                           (i % 3 == 0 ? zoom(14 + static_cast<int>(i % 4)) : std::string()));
                symbol(priority);
                caption(priority - 1, 12);
                // Even values draw a second copy of the symbol from zoom 17. It takes the next
                // symbol number, so it may be a different file.
                if (i % 2 == 0) {
                    m_out.open("k=\"*\" v=\"*\"" + zoom(17));
                    symbol(priority);
                    m_out.close();
                }
                // Values with i % 4 == 1 add a caption 10 pixels above the point for named,
                // accessible features. It has the lowest priority of the three for that value.
                if (i % 4 == 1) {
                    m_out.open("k=\"access\" v=\"~|yes|public|permissive\"");
                    m_out.open("k=\"name\" v=\"*\"");
                    caption(priority - 2, -10);
                    m_out.close();
                    m_out.close();
                }
                m_out.close();
                priority = std::max(1, priority - 1);
            }
            m_out.close();
        }
        m_out.close();
    }

    ThemeText m_out;
    // The fixed seed makes colours, categories and sizes follow one fixed sequence for the whole
    // build.
    SeededRandom m_random{1441};
    // Runs across the whole build, so symbol numbering continues from areas into points.
    int m_symbols = 0;
};

} // namespace

std::string LargeRenderTheme::xml()
{
    // A fresh Generator is made on each call, so each call starts the random sequence and the
    // symbol counter over.
    return Generator().build();
}

std::vector<std::string> LargeRenderTheme::symbolFiles()
{
    // The same 48 names that symbolName can produce, covering every symbol path the theme
    // references, including the two one-way arrows.
    std::vector<std::string> files;
    for (int i = 0; i < 48; ++i) {
        files.push_back(symbolName(i));
    }
    return files;
}

} // namespace TesselinTest
