/*
 * Reads theme attribute text into numbers, booleans and lists, scaling "dp" values by the display
 * factor, and turns a symbol's source into a bitmap. createBitmap resolves the source path, then
 * asks the current thread's picture budget whether the same request was made before. If not, it
 * decodes the picture, charges the decoded size to the budget and keeps the result. Missing or
 * reduced images are reported once each through reportImage.
 */
#include "rendertheme/XmlUtils.h"

#include "core/CNumbers.h"
#include "core/MapSettings.h"
#include "rendertheme/RenderThemeHandler.h"
#include "rendertheme/ThemePictureBudget.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <set>

namespace MapRenderTheme {

namespace {

bool hasDpSuffix(const std::string& value)
{
    const size_t n = value.size();
    // Case-sensitive: only a lower-case "dp" suffix is recognised.
    return n >= 2 && value[n - 2] == 'd' && value[n - 1] == 'p';
}

// Narrowing a double outside the float range is undefined; give the infinity that an
// IEEE conversion would give.
float narrow(double value)
{
    if (value > FLT_MAX)
        return INFINITY;
    if (value < -FLT_MAX)
        return -INFINITY;
    return static_cast<float>(value);
}

float readFloat(const std::string& text)
{
    return narrow(MapCore::CNumbers::strtod(text.c_str()));
}

} // namespace

int XmlUtils::saturatingFloatToInt(float value)
{
    // NaN is checked first, because every comparison with NaN is false and it would otherwise fall
    // through to the cast.
    if (std::isnan(value))
        return 0;
    // 2^31 is exactly representable as a float; every float below it fits an int.
    if (value >= 2147483648.0f)
        return INT_MAX;
    if (value <= -2147483648.0f)
        return INT_MIN;
    return static_cast<int>(value);
}

int XmlUtils::parsePlainInteger(const std::string& value)
{
    const long number = MapCore::CNumbers::strtol(value.c_str());
    // The value passes through unsigned types so that the wrap to 32 bits is defined: "-1" stays
    // -1, and a long of 4294967297 becomes 1.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long>(number)));
}

float XmlUtils::parseFloat(const std::string& /*name*/, const std::string& value)
{
    if (hasDpSuffix(value)) {
        const float number = readFloat(value.substr(0, value.size() - 2));
        // With a factor of 1.5, "2dp" gives 3.0; the factor is applied after narrowing to float.
        return number * MapCore::MapSettings::getDPScaleFactor();
    }
    return readFloat(value);
}

float XmlUtils::parseNonNegativeFloat(const std::string& name, const std::string& value)
{
    const float number = parseFloat(name, value);
    // A negative value becomes 1.0, not 0: "-2" reads as 1.0.
    return number < 0.0f ? 1.0f : number;
}

int XmlUtils::parseInteger(const std::string& /*name*/, const std::string& value)
{
    if (hasDpSuffix(value)) {
        const float number = static_cast<float>(parsePlainInteger(value.substr(0, value.size() - 2)));
        // The integer goes through float before scaling, so with factor 1.5 "3dp" is 4.5 and
        // truncates to 4. Integers above 2^24 can lose low digits.
        return saturatingFloatToInt(number * MapCore::MapSettings::getDPScaleFactor());
    }
    return saturatingFloatToInt(static_cast<float>(parsePlainInteger(value)));
}

int XmlUtils::parseNonNegativeInteger(const std::string& name, const std::string& value)
{
    const int number = parseInteger(name, value);
    return number < 0 ? 1 : number;
}

bool XmlUtils::parseBoolean(const std::string& /*name*/, const std::string& value)
{
    const std::string lower = toLowerAscii(value);
    if (lower == "true")
        return true;
    if (lower == "false")
        return false;
    // Anything else is read as an integer from the original text: "2" is true and "0" is false.
    return parsePlainInteger(value) != 0;
}

bool XmlUtils::parseFloatArray(const std::string& name, const std::string& value, std::vector<float>& list,
                               float factor)
{
    size_t start = 0;
    for (;;) {
        const size_t comma = value.find(',', start);
        // The last token runs to the end of the text. An empty value gives one entry, and so does
        // each empty field between commas.
        const std::string token = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // With factor 0.5, "2,4dp" appends 1.0, then 4 times the DP factor times 0.5.
        list.push_back(parseFloat(name, token) * factor);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return true;
}

std::shared_ptr<Bitmap> XmlUtils::createBitmap(GraphicAdapter& adapter, const std::string& relativePathPrefix,
                                               const std::shared_ptr<BitmapProperties>& properties)
{
    if (!properties || properties->src.empty())
        return {};
    const std::string& src = properties->src;
    std::string resolved;
    // The "file:/" test must come before "file:", or "file:/x" would resolve to the prefix plus
    // "/x".
    if (src.compare(0, 6, "file:/") == 0)
        resolved = relativePathPrefix + src.substr(6);
    else if (src.compare(0, 5, "file:") == 0)
        resolved = relativePathPrefix + src.substr(5);
    else if (src.compare(0, 4, "qrc:") == 0 || src.compare(0, 4, "jar:") == 0)
        resolved = src.substr(3); // ":/..." names a Qt resource
    else
        resolved = relativePathPrefix + src;
    // The resolved path is written back before the request key is built, so spellings that resolve
    // to the same path share one cache entry.
    properties->src = resolved;
    properties->decodeIssue.clear();
    const bool scaleSymbols = MapCore::MapSettings::getInstance()->scaleSymbols;
    ThemePictureBudget* const budget = ThemePictureBudget::current();
    // The scaling setting is part of the key, so a change to it between calls makes a new request.
    const ThemePictureBudget::Request request(*properties, scaleSymbols);
    // Named again: the bitmap made the first time, whose issues were said then. Nothing
    // draws into a theme's bitmap, and only an instruction that goes destroys it; should
    // one go before the build ends (with a theme that a second root element replaced), its
    // bitmap has no pixels left and is made anew.
    const ThemePictureBudget::Made* made = budget != nullptr ? budget->madeFor(request) : nullptr;
    // A cached null bitmap comes back as null again, with no decoding and no report. A cached
    // bitmap whose width has dropped to 0 was destroyed, so it falls through and is decoded anew.
    if (made != nullptr && (!made->bitmap || made->bitmap->getWidth() > 0)) {
        properties->decodeIssue = made->decodeIssue;
        properties->isSvg = made->isSvg;
        return made->bitmap;
    }
    std::shared_ptr<Bitmap> bitmap = adapter.decodeStream(properties, scaleSymbols);
    if (bitmap && budget != nullptr) {
        // Bytes as decoded: a 100 x 50 bitmap at 4 bytes per pixel costs 20,000. Negative sizes
        // count as 0.
        const std::size_t bytes = static_cast<std::size_t>(std::max(0, bitmap->getWidth()))
            * static_cast<std::size_t>(std::max(0, bitmap->getHeight())) * static_cast<std::size_t>(bitmap->getBpp());
        if (!budget->take(bytes)) {
            // A refused bitmap is destroyed at once, so its pixels are not held once the budget
            // has excluded it.
            bitmap->destroy();
            bitmap.reset();
            properties->decodeIssue = budget->refusal();
        }
    }
    if (!bitmap)
        reportMissingImage(resolved, properties->decodeIssue);
    else if (!properties->decodeIssue.empty())
        reportImage(resolved, "image drawn smaller than asked (" + properties->decodeIssue + "): ");
    if (budget != nullptr)
        budget->keep(request, {bitmap, properties->decodeIssue, properties->isSvg});
    return bitmap;
}

void XmlUtils::reportMissingImage(const std::string& path, const std::string& reason)
{
    reportImage(path, "image not drawn (" + (reason.empty() ? std::string("missing or unreadable") : reason)
                          + "), what uses it is left out: ");
}

void XmlUtils::reportImage(const std::string& path, const std::string& message)
{
    // Themes name one image from many rules, and every renderer loads its own theme; each
    // thing said of a path is said once.
    static std::mutex reportedMutex;
    static std::set<std::string> reported;
    {
        const std::lock_guard<std::mutex> lock(reportedMutex);
        // Only the set insertion is locked. Tracing happens outside the lock, so threads reporting
        // different things do not wait on each other's output.
        if (!reported.insert(message + path).second)
            return;
    }
    RenderThemeHandler::trace(message + path);
}

std::string XmlUtils::toUpperAscii(std::string text)
{
    for (char& c : text) {
        // Bytes outside a–z, including those of multi-byte UTF-8 characters, are left as they are.
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

std::string XmlUtils::toLowerAscii(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

} // namespace MapRenderTheme
