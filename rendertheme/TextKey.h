#pragma once

#include "core/Tag.h"

#include <memory>
#include <string>
#include <vector>

namespace MapRenderTheme {

// The tag key whose value a caption or path text shows. Only four keys are known; each
// has one shared instance for the life of the process.
class TextKey {
public:
    explicit TextKey(std::string key);

    // The singleton for "ele", "addr:housenumber", "name" or "ref" (exact spelling);
    // empty for any other text.
    static std::shared_ptr<TextKey> getInstance(const std::string& key);

    // Value of the first tag with this key; empty when there is none.
    std::string getValue(const std::vector<MapCore::Tag>& tags) const;

    std::string key;

    static const std::string KEY_ELEVATION;
    static const std::string KEY_HOUSENUMBER;
    static const std::string KEY_NAME;
    static const std::string KEY_REF;
    static std::shared_ptr<TextKey> TEXT_KEY_ELEVATION;
    static std::shared_ptr<TextKey> TEXT_KEY_HOUSENUMBER;
    static std::shared_ptr<TextKey> TEXT_KEY_NAME;
    static std::shared_ptr<TextKey> TEXT_KEY_REF;
};

} // namespace MapRenderTheme
