#pragma once

#include "rendertheme/ClosedMatcher.h"

#include <memory>

namespace MapRenderTheme {

// Holds for closed ways only. One instance for the whole process.
class ClosedWayMatcher : public ClosedMatcher {
public:
    ClosedWayMatcher() : ClosedMatcher(8) {}

    bool isCoveredBy(const std::shared_ptr<ClosedMatcher>& other) const override;
    bool matches(RuleDefsClosed::Closed closed) const override;

    static const std::shared_ptr<ClosedWayMatcher> INSTANCE;
};

} // namespace MapRenderTheme
