#pragma once

#include "rendertheme/XmlRenderTheme.h"

#include <cstdint>
#include <memory>

namespace MapGenerator {

// The render theme and text scale that a tile job is drawn with. The map view makes
// new parameters whenever the theme changes and shares them with every job after.
class JobParameters {
public:
    JobParameters(const std::shared_ptr<MapRenderTheme::XmlRenderTheme>& theme, float textScale);

    // Same theme file in the same version (or both without theme) and the same text
    // scale.
    bool operator==(const JobParameters& other) const;
    bool operator!=(const JobParameters& other) const { return !(*this == other); }

    // The renderer builds a theme anew whenever a job names another object than the
    // one it built last.
    std::shared_ptr<MapRenderTheme::XmlRenderTheme> theme;
    float textScale;
    // Loses the text scale for most themes; equal hashes say nothing about equality.
    int32_t hashCodeValue;

private:
    int32_t calculateHashCode() const;
};

} // namespace MapGenerator
