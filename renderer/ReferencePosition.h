#pragma once

#include <memory>

namespace MapGenerator {

class SymbolContainer;

// One candidate position of a point label: the box spans x .. x + width and
// y - height .. y.
class ReferencePosition {
public:
    ReferencePosition(double x, double y, int nodeNumber, int slot, float width, float height,
                      const std::shared_ptr<SymbolContainer>& symbol);

    double left() const { return x; }
    double right() const { return x + static_cast<double>(width); }
    double top() const { return y - static_cast<double>(height); }
    double bottom() const { return y; }

    // Plain orderings by one key; false when either position is empty.
    static bool s_ReferencePositionXComparator(const std::shared_ptr<ReferencePosition>& a,
                                               const std::shared_ptr<ReferencePosition>& b);
    static bool s_ReferencePositionYComparator(const std::shared_ptr<ReferencePosition>& a,
                                               const std::shared_ptr<ReferencePosition>& b);
    static bool s_ReferencePositionWidthComparator(const std::shared_ptr<ReferencePosition>& a,
                                                   const std::shared_ptr<ReferencePosition>& b);
    static bool s_ReferencePositionHeightComparator(const std::shared_ptr<ReferencePosition>& a,
                                                    const std::shared_ptr<ReferencePosition>& b);

    float height;
    int nodeNumber;
    // Which of the label's candidate slots this is.
    int slot;
    std::shared_ptr<SymbolContainer> symbol;
    float width;
    double x;
    double y;
};

} // namespace MapGenerator
