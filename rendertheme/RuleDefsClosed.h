#pragma once

#include <cstdint>

namespace MapRenderTheme {

// Closed-ness of a way. The renderer passes YES or NO for each way; a rule may also
// ask for ANY.
class RuleDefsClosed {
public:
    enum Closed : int32_t { ANY = 0, NO = 1, YES = 2 };
};

} // namespace MapRenderTheme
