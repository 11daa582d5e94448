#pragma once

#include "rendertheme/Bitmap.h"
#include "rendertheme/BitmapProperties.h"
#include "rendertheme/GraphicAdapter.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace MapRenderTheme {

// The attributes of one theme element as (name, value) pairs in document order.
using AttributeList = std::vector<std::pair<std::string, std::string>>;

// Parsers for theme attribute values. Numbers always read in the C locale; a value
// ending in "dp" is multiplied by the map settings' DP scale factor. No parser fails:
// text that is not a number reads as 0.
class XmlUtils {
public:
    static float parseFloat(const std::string& name, const std::string& value);
    // parseFloat, but 1.0 where that is below 0.
    static float parseNonNegativeFloat(const std::string& name, const std::string& value);
    static int parseInteger(const std::string& name, const std::string& value);
    // parseInteger, but 1 where that is below 0.
    static int parseNonNegativeInteger(const std::string& name, const std::string& value);
    // "true"/"false" in any case, otherwise a non-zero integer.
    static bool parseBoolean(const std::string& name, const std::string& value);
    // Appends each comma-separated number times the factor; always true.
    static bool parseFloatArray(const std::string& name, const std::string& value, std::vector<float>& list,
                                float factor);
    // Resolves the properties' source against the theme's directory (the resolved path
    // is written back into the properties) and has the adapter decode it. Empty when
    // there is no source or no image, or when the image would pass the picture budget of
    // the theme being built; an image missing, refused or drawn smaller than asked is
    // reported once, with the reason. Within a theme build, a source asked for again at
    // the same size and scaling gives the bitmap made the first time (shared: nothing
    // draws into a theme's bitmap) without asking the adapter.
    static std::shared_ptr<Bitmap> createBitmap(GraphicAdapter& adapter, const std::string& relativePathPrefix,
                                                const std::shared_ptr<BitmapProperties>& properties);
    // Traces that the image cannot be had and why (the decoder's words; empty when it gave
    // none), once per reason and path in the life of the process.
    static void reportMissingImage(const std::string& path, const std::string& reason = std::string());
    // Traces the message followed by the path, once per message and path in the life of
    // the process.
    static void reportImage(const std::string& path, const std::string& message);

    // A base-10 integer as strtol reads it, truncated to 32 bits; no "dp" handling.
    static int parsePlainInteger(const std::string& value);
    static std::string toUpperAscii(std::string text);
    static std::string toLowerAscii(std::string text);

    // Looks the upper-cased value up in a name table. A name that is not there leaves
    // the result unchanged and gives false.
    template <typename Enum>
    static bool lookupName(const std::map<std::string, Enum>& table, const std::string& value, Enum& result)
    {
        const auto it = table.find(toUpperAscii(value));
        if (it == table.end())
            return false;
        result = it->second;
        return true;
    }

    // Float to int conversion that truncates toward zero and saturates instead of
    // overflowing; NaN gives 0.
    static int saturatingFloatToInt(float value);
};

} // namespace MapRenderTheme
