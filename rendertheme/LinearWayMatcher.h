#pragma once

#include "rendertheme/ClosedMatcher.h"

#include <memory>

namespace MapRenderTheme {

// Holds for open (linear) ways only. One instance for the whole process.
class LinearWayMatcher : public ClosedMatcher {
public:
    LinearWayMatcher() : ClosedMatcher(5) {}

    bool isCoveredBy(const std::shared_ptr<ClosedMatcher>& other) const override;
    bool matches(RuleDefsClosed::Closed closed) const override;

    static const std::shared_ptr<LinearWayMatcher> INSTANCE;
};

} // namespace MapRenderTheme
