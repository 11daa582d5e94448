#include "renderer/JobParameters.h"

#include <cmath>

namespace MapGenerator {

namespace {

// Truncation toward zero that stays defined for every float.
int32_t truncateToInt(float value)
{
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= 2147483648.0f) {
        return INT32_MAX;
    }
    if (value <= -2147483648.0f) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(value);
}

bool sameScale(float a, float b)
{
    // A NaN scale equals itself, so that a job is always equal to itself.
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

} // namespace

JobParameters::JobParameters(const std::shared_ptr<MapRenderTheme::XmlRenderTheme>& themeFile, float scale)
    : theme(themeFile), textScale(scale), hashCodeValue(0)
{
    hashCodeValue = calculateHashCode();
}

int32_t JobParameters::calculateHashCode() const
{
    const uint32_t themeHash = theme ? static_cast<uint32_t>(theme->hashCode()) : 0u;
    const int32_t base = static_cast<int32_t>(31u * (themeHash + 217u));
    return truncateToInt(static_cast<float>(base) + textScale);
}

bool JobParameters::operator==(const JobParameters& other) const
{
    if (this == &other) {
        return true;
    }
    if (!sameScale(textScale, other.textScale)) {
        return false;
    }
    if (!theme || !other.theme) {
        return !theme && !other.theme;
    }
    return *theme == *other.theme;
}

} // namespace MapGenerator
