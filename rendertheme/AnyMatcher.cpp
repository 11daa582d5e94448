/*
 * The matcher that always holds. Every matches overload ignores its argument and returns true.
 * Each isCoveredBy holds only when the other matcher is this very object, compared through the
 * base class of that overload.
 */
#include "rendertheme/AnyMatcher.h"

namespace MapRenderTheme {

// Built during static initialisation, and shared by every rule that needs an unconditional
// matcher.
const std::shared_ptr<AnyMatcher> AnyMatcher::INSTANCE = std::make_shared<AnyMatcher>();

AnyMatcher::AnyMatcher() : ElementMatcher(1), AttributeMatcher(1), ClosedMatcher(1) {}

bool AnyMatcher::isCoveredBy(const std::shared_ptr<ElementMatcher>& other) const
{
    // The cast selects the ElementMatcher base subobject, because with three bases the pointers to
    // them differ.
    return other.get() == static_cast<const ElementMatcher*>(this);
}

bool AnyMatcher::matches(RuleDefsElement::Element /*element*/) const
{
    return true;
}

bool AnyMatcher::isCoveredBy(const std::shared_ptr<AttributeMatcher>& other) const
{
    return other.get() == static_cast<const AttributeMatcher*>(this);
}

bool AnyMatcher::isCoveredBy(const std::shared_ptr<ClosedMatcher>& other) const
{
    return other.get() == static_cast<const ClosedMatcher*>(this);
}

bool AnyMatcher::matches(RuleDefsClosed::Closed /*closed*/) const
{
    return true;
}

bool AnyMatcher::matches(const std::vector<MapCore::Tag>& /*tags*/) const
{
    return true;
}

} // namespace MapRenderTheme
