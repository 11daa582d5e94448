/*
 * Matches elements by tag value alone, and decides whether another matcher accepts everything this
 * one does.
 */
#include "rendertheme/ValueMatcher.h"

namespace MapRenderTheme {

ValueMatcher::ValueMatcher(const std::vector<std::string>& values) : AttributeMatcher(3), valueList(values) {}

bool ValueMatcher::isCoveredBy(const std::shared_ptr<AttributeMatcher>& other) const
{
    if (other.get() == this)
        return true;
    // With no values this matcher never matches, so coverage falls to whether `other` accepts an
    // empty tag list.
    if (valueList.empty())
        return other->matches({});
    for (const std::string& value : valueList) {
        // Each value is tried as a lone tag with an empty key, so a matcher that needs a
        // particular key does not cover this one.
        if (!other->matches({MapCore::Tag(std::string(), value)}))
            return false;
    }
    return true;
}

bool ValueMatcher::matches(const std::vector<MapCore::Tag>& tags) const
{
    for (const MapCore::Tag& tag : tags) {
        for (const std::string& value : valueList) {
            if (tag.value == value)
                return true;
        }
    }
    // An empty tag list or an empty value list gives false.
    return false;
}

} // namespace MapRenderTheme
