#pragma once

#include "core/Tag.h"
#include "rendertheme/XmlUtils.h"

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
    // The same value in place in the tag list; null when there is none.
    const std::string* findValue(const std::vector<MapCore::Tag>& tags) const;

    // Hands a label's text for the tags to `show`, upper-cased (ASCII letters only) when
    // asked; nothing when there is no key or no text. The text is copied only to be
    // upper-cased, since labels are matched for every element of every tile.
    template <typename Show>
    static void showText(const TextKey* textKey, bool upperCase, const std::vector<MapCore::Tag>& tags, Show&& show)
    {
        const std::string* value = textKey ? textKey->findValue(tags) : nullptr;
        if (value == nullptr || value->empty())
            return;
        if (upperCase)
            show(XmlUtils::toUpperAscii(*value));
        else
            show(*value);
    }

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
