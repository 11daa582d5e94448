/*
 * Turns the collected header values into one shared, immutable sub-file parameter object.
 */
#include "mapreader/SubFileParameterBuilder.h"

#include "mapreader/SubFileParameter.h"

namespace MapReader {

std::shared_ptr<SubFileParameter> SubFileParameterBuilder::build() const
{
    return std::make_shared<SubFileParameter>(*this);
}

} // namespace MapReader
