#pragma once

#include "rendertheme/Rule.h"

namespace MapRenderTheme {

// A rule that applies when its key and value conditions both hold.
class PositiveRule : public Rule {
public:
    PositiveRule(const RuleBuilder& builder, const std::shared_ptr<AttributeMatcher>& keyMatcher,
                 const std::shared_ptr<AttributeMatcher>& valueMatcher);

    bool matchesNode(const std::vector<MapCore::Tag>& tags, uint8_t zoomLevel) const override;
    bool matchesWay(const std::vector<MapCore::Tag>& tags, uint8_t zoomLevel,
                    RuleDefsClosed::Closed closed) const override;

    std::shared_ptr<AttributeMatcher> keyMatcher;
    std::shared_ptr<AttributeMatcher> valueMatcher;
};

} // namespace MapRenderTheme
