#pragma once

#include <cstdint>

namespace MapRenderTheme {

// The kind of map element a rule applies to ("e" attribute of a rule).
class RuleDefsElement {
public:
    enum Element : int32_t { ANY = 0, NODE = 1, WAY = 2 };
};

} // namespace MapRenderTheme
