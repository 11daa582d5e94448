#pragma once

namespace MapGenerator {

// A model object that an overlay item can carry, so that a hit test on the item can
// hand the object back (found again by a dynamic cast to the concrete type).
class PayloadInterface {
public:
    virtual ~PayloadInterface() = default;
    virtual void dummy_payload() = 0;
};

} // namespace MapGenerator
