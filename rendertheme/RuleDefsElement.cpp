/*
 * Fills the table mapping upper-case element names to their values once; later calls find it is
 * not empty and return.
 */
#include "rendertheme/RuleDefsElement.h"

namespace MapRenderTheme {

std::map<std::string, RuleDefsElement::Element> RuleDefsElement::ElementMap;

void RuleDefsElement::initMaps()
{
    if (!ElementMap.empty())
        return;
    ElementMap.emplace("ANY", ANY);
    ElementMap.emplace("NODE", NODE);
    ElementMap.emplace("WAY", WAY);
}

} // namespace MapRenderTheme
