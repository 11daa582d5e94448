#pragma once

#include "rendertheme/AttributeMatcher.h"

#include <string>
#include <vector>

namespace MapRenderTheme {

// The condition of a negative rule: holds for an element that carries none of the
// listed keys, or that carries one of the listed values under any key.
class NegativeMatcher : public AttributeMatcher {
public:
    NegativeMatcher(const std::vector<std::string>& keys, const std::vector<std::string>& values);

    // Never covered: a negative condition is always tested.
    bool isCoveredBy(const std::shared_ptr<AttributeMatcher>& other) const override;
    bool matches(const std::vector<MapCore::Tag>& tags) const override;
    virtual bool keyListDoesNotContainKeys(const std::vector<MapCore::Tag>& tags) const;

    std::vector<std::string> keyList;
    std::vector<std::string> valueList;
};

} // namespace MapRenderTheme
