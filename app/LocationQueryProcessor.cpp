#include "app/LocationQueryProcessor.h"

#include "core/BoundingBox.h"
#include "core/CoordinatesUtil.h"

#include <json/json.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <locale>
#include <sstream>
#include <string>

namespace MapAddons {

namespace {

// False for text that is no JSON, and for JSON nested deeper than the limit: the
// reader refuses that by throwing, which must not leave the GUI's event loop.
bool parseReply(const char* reply, Json::Value& root)
{
    if (!reply) {
        return false;
    }
    Json::CharReaderBuilder builder;
    builder.settings_["collectComments"] = true;
    builder.settings_["stackLimit"] = LocationQueryProcessor::MAX_NESTING_DEPTH;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    try {
        return reader->parse(reply, reply + std::strlen(reply), &root, &errors);
    } catch (const Json::Exception&) {
        return false;
    }
}

// The service writes numbers as decimal text with a full stop. strtod would follow the
// user's locale (the GUI takes it from the environment), where a decimal comma would cut
// "48.137" to 48, so the text is read in the classic locale instead, like strtod up to
// the first character that does not belong to the number. NaN when there is no number.
double numberOf(const Json::Value& value)
{
    if (value.isString()) {
        std::istringstream in(value.asString());
        in.imbue(std::locale::classic());
        double number = 0.0;
        if (in >> number) {
            return number;
        }
        return std::numeric_limits<double>::quiet_NaN();
    }
    if (value.isNumeric()) {
        return value.asDouble();
    }
    return std::numeric_limits<double>::quiet_NaN();
}

// The coordinate, or 0 (and `usable` cleared) when it is no number or out of range.
double coordinateOf(const Json::Value& value, double minimum, double maximum, bool& usable)
{
    const double number = numberOf(value);
    if (std::isfinite(number) && number >= minimum && number <= maximum) {
        return number;
    }
    usable = false;
    return 0.0;
}

// An unreadable box entry is 0, as strtod gives for it.
double boxEntryOf(const Json::Value& value)
{
    const double number = numberOf(value);
    return std::isfinite(number) ? number : 0.0;
}

// The name as UTF-8, cut after MAX_NAME_CHARACTERS characters (never inside one).
std::string displayNameOf(const Json::Value& place)
{
    const Json::Value& name = place["display_name"];
    if (!name.isString()) {
        return std::string();
    }
    const char* begin = nullptr;
    const char* end = nullptr;
    name.getString(&begin, &end);
    size_t characters = 0;
    for (const char* p = begin; p != end; ++p) {
        // Each character starts with a byte that is no continuation byte (10xxxxxx).
        if ((static_cast<unsigned char>(*p) & 0xC0u) != 0x80u) {
            if (characters == LocationQueryProcessor::MAX_NAME_CHARACTERS) {
                return std::string(begin, p) + "\xE2\x80\xA6";
            }
            ++characters;
        }
    }
    return std::string(begin, end);
}

void readPosition(const Json::Value& place, LocationQueryItem& item)
{
    item.hasPosition = false;
    if (place.isMember("lat") && place.isMember("lon")) {
        bool usable = true;
        item.latitude = coordinateOf(place["lat"], MapCore::CoordinatesUtil::LATITUDE_MIN,
                                     MapCore::CoordinatesUtil::LATITUDE_MAX, usable);
        item.longitude = coordinateOf(place["lon"], MapCore::CoordinatesUtil::LONGITUDE_MIN,
                                      MapCore::CoordinatesUtil::LONGITUDE_MAX, usable);
        item.hasPosition = usable;
    }
}

// The service's order is south, north, west, east.
void readBoundingBox(const Json::Value& place, LocationQueryItem& item)
{
    const Json::Value& box = place["boundingbox"];
    if (!box.isArray() || box.size() < 4 || !box[0].isString()) {
        return;
    }
    item.boundingBox = std::make_shared<MapCore::BoundingBox>();
    item.boundingBox->init(boxEntryOf(box[0]), boxEntryOf(box[2]), boxEntryOf(box[1]), boxEntryOf(box[3]));
}

} // namespace

bool LocationQueryProcessor::parseNominatimSearchQueryJSON(const char* reply,
                                                           std::vector<std::shared_ptr<LocationQueryItem>>& items)
{
    Json::Value root;
    if (!parseReply(reply, root)) {
        return false;
    }
    if (!root.isArray()) {
        return true;
    }
    size_t kept = 0;
    for (const Json::Value& place : root) {
        if (!place.isObject()) {
            continue;
        }
        if (kept++ == MAX_PLACES) {
            break;
        }
        auto item = std::make_shared<LocationQueryItem>(displayNameOf(place));
        readPosition(place, *item);
        readBoundingBox(place, *item);
        items.push_back(item);
    }
    return true;
}

bool LocationQueryProcessor::parseNominatimReverseJSON(const char* reply,
                                                       std::vector<std::shared_ptr<LocationQueryItem>>& items)
{
    Json::Value root;
    if (!parseReply(reply, root)) {
        return false;
    }
    // The service's error object has no name.
    if (!root.isObject() || !root.isMember("display_name")) {
        return true;
    }
    auto item = std::make_shared<LocationQueryItem>(displayNameOf(root));
    readPosition(root, *item);
    items.push_back(item);
    return true;
}

} // namespace MapAddons
