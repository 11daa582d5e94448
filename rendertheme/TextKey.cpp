/*
 * Maps the four known caption keys to shared TextKey instances that live for the whole process,
 * and reads a key's value out of an element's tag list. getInstance builds all four instances
 * together on its first call, testing only whether the elevation one exists yet. It then compares
 * the asked text with each key string. Value lookups scan the tags in order and stop at the first
 * tag whose key equals this one.
 */
#include "rendertheme/TextKey.h"

#include <utility>

namespace MapRenderTheme {

const std::string TextKey::KEY_ELEVATION = "ele";
const std::string TextKey::KEY_HOUSENUMBER = "addr:housenumber";
const std::string TextKey::KEY_NAME = "name";
const std::string TextKey::KEY_REF = "ref";
std::shared_ptr<TextKey> TextKey::TEXT_KEY_ELEVATION;
std::shared_ptr<TextKey> TextKey::TEXT_KEY_HOUSENUMBER;
std::shared_ptr<TextKey> TextKey::TEXT_KEY_NAME;
std::shared_ptr<TextKey> TextKey::TEXT_KEY_REF;

TextKey::TextKey(std::string textKey) : key(std::move(textKey)) {}

std::shared_ptr<TextKey> TextKey::getInstance(const std::string& textKey)
{
    if (!TEXT_KEY_ELEVATION) {
        TEXT_KEY_ELEVATION = std::make_shared<TextKey>(KEY_ELEVATION);
        TEXT_KEY_HOUSENUMBER = std::make_shared<TextKey>(KEY_HOUSENUMBER);
        TEXT_KEY_NAME = std::make_shared<TextKey>(KEY_NAME);
        TEXT_KEY_REF = std::make_shared<TextKey>(KEY_REF);
    }
    if (textKey == KEY_ELEVATION)
        return TEXT_KEY_ELEVATION;
    if (textKey == KEY_HOUSENUMBER)
        return TEXT_KEY_HOUSENUMBER;
    if (textKey == KEY_NAME)
        return TEXT_KEY_NAME;
    if (textKey == KEY_REF)
        return TEXT_KEY_REF;
    // Any other spelling, such as "Name", gives a null pointer, never a new instance.
    return {};
}

std::string TextKey::getValue(const std::vector<MapCore::Tag>& tags) const
{
    const std::string* value = findValue(tags);
    // A missing tag and a tag with an empty value both give an empty string here.
    return value ? *value : std::string();
}

const std::string* TextKey::findValue(const std::vector<MapCore::Tag>& tags) const
{
    for (const MapCore::Tag& tag : tags) {
        if (tag.key == key)
            return &tag.value;
    }
    return nullptr;
}

} // namespace MapRenderTheme
