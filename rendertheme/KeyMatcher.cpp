/*
 * Key condition: matches reports whether any tag's key is listed, and isCoveredBy probes the other
 * matcher with one single-tag list per key.
 */
#include "rendertheme/KeyMatcher.h"

namespace MapRenderTheme {

KeyMatcher::KeyMatcher(const std::vector<std::string>& keys) : AttributeMatcher(2), keyList(keys) {}

bool KeyMatcher::isCoveredBy(const std::shared_ptr<AttributeMatcher>& other) const
{
    if (other.get() == this)
        return true;
    // With no keys, matches never holds; coverage then rests on whether the other matcher accepts
    // an element without tags.
    if (keyList.empty())
        return other->matches({});
    for (const std::string& key : keyList) {
        if (!other->matches({MapCore::Tag(key, std::string())}))
            return false;
    }
    return true;
}

bool KeyMatcher::matches(const std::vector<MapCore::Tag>& tags) const
{
    for (const MapCore::Tag& tag : tags) {
        for (const std::string& key : keyList) {
            if (tag.key == key)
                return true;
        }
    }
    return false;
}

} // namespace MapRenderTheme
