/*
 * Implements the negative tag condition: matches holds when no tag carries a listed key, and
 * otherwise when some tag has a listed value under whatever key.
 */
#include "rendertheme/NegativeMatcher.h"

namespace MapRenderTheme {

NegativeMatcher::NegativeMatcher(const std::vector<std::string>& keys, const std::vector<std::string>& values)
    : AttributeMatcher(4), keyList(keys), valueList(values)
{
}

bool NegativeMatcher::isCoveredBy(const std::shared_ptr<AttributeMatcher>& /*other*/) const
{
    return false;
}

bool NegativeMatcher::matches(const std::vector<MapCore::Tag>& tags) const
{
    // The key test runs first, so an empty tag list always matches without any value being
    // compared.
    if (keyListDoesNotContainKeys(tags))
        return true;
    for (const MapCore::Tag& tag : tags) {
        for (const std::string& value : valueList) {
            if (tag.value == value)
                return true;
        }
    }
    return false;
}

bool NegativeMatcher::keyListDoesNotContainKeys(const std::vector<MapCore::Tag>& tags) const
{
    // Costs tags times keys comparisons; the first equal key ends the search with false.
    for (const MapCore::Tag& tag : tags) {
        for (const std::string& key : keyList) {
            if (tag.key == key)
                return false;
        }
    }
    return true;
}

} // namespace MapRenderTheme
