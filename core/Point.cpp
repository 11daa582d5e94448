/*
 * Renders a point's two coordinates as text through CNumbers::format.
 */
#include "core/Point.h"

#include "core/CNumbers.h"

namespace MapCore {

std::string Point::toString() const
{
    return CNumbers::format("x=%f, y=%f", x, y);
}

} // namespace MapCore
