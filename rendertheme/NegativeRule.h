#pragma once

#include "rendertheme/Rule.h"

namespace MapRenderTheme {

// A rule whose tag condition is a negation (a "~" among its values).
class NegativeRule : public Rule {
public:
    NegativeRule(const RuleBuilder& builder, const std::shared_ptr<AttributeMatcher>& attributeMatcher);

    bool matchesNode(const std::vector<MapCore::Tag>& tags, uint8_t zoomLevel) const override;
    bool matchesWay(const std::vector<MapCore::Tag>& tags, uint8_t zoomLevel,
                    RuleDefsClosed::Closed closed) const override;

    std::shared_ptr<AttributeMatcher> attributeMatcher;
};

} // namespace MapRenderTheme
