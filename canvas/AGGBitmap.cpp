#include "canvas/AGGBitmap.h"

#include "canvas/ImageLimits.h"
#include "canvas/SvgPictureCheck.h"
#include "canvas/TileImageLimits.h"
#include "core/CNumbers.h"
#include "core/MapSettings.h"
#include "core/StringHelpers.h"
#include "rendertheme/DrawingLimits.h"
#include "rendertheme/ThemePictureBudget.h"

#include <QFile>
#include <QFileInfo>
#include <QString>

// CImg reports its failures as exceptions, caught below; it need not print them too.
#define cimg_verbosity 0
#include <CImg.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

namespace MapGenerator {

std::shared_ptr<ImageFormatInterface> AGGBitmap::m_pngProcessor;
std::shared_ptr<ImageFormatInterface> AGGBitmap::m_jpgProcessor;
std::shared_ptr<ImageFormatInterface> AGGBitmap::m_svgProcessor;
std::shared_ptr<ImageScalerInterface> AGGBitmap::m_imageScaler;

namespace {

// Owns a buffer that a codec allocated with the C allocator.
struct FreeDeleter {
    void operator()(unsigned char* p) const { std::free(p); }
};
using CodecBuffer = std::unique_ptr<unsigned char, FreeDeleter>;

bool isResourcePath(const std::string& path)
{
    return path.size() >= 2 && path[0] == ':' && path[1] == '/';
}

bool isRegularFile(const std::string& path)
{
    return QFileInfo(QString::fromUtf8(path.c_str())).isFile();
}

// Why a picture file cannot be had before its content is looked at, or empty.
std::string fileIssue(const std::string& path)
{
    if (isResourcePath(path)) {
        return QFile::exists(QString::fromUtf8(path.c_str())) ? std::string() : "missing";
    }
    const QFileInfo info(QString::fromUtf8(path.c_str()));
    if (!info.exists()) {
        return "missing";
    }
    return info.isFile() ? std::string() : "not a regular file";
}

// The target size bounded to DrawingLimits::maxSymbolSide() on each side, the proportions
// kept. TILING makes a picture exactly as large as a tile, which the theme cannot change.
void boundTargetSize(MapRenderTheme::BitmapProperties& properties, CustSize& target)
{
    if (properties.scaling == MapRenderTheme::RenderDefs::Scaling::TILING) {
        return;
    }
    const float limit = MapRenderTheme::DrawingLimits::maxSymbolSide();
    const float longer = std::max(target.width, target.height);
    if (!(longer > limit) || !std::isfinite(target.width) || !std::isfinite(target.height)) {
        return;
    }
    const float shrink = limit / longer;
    const CustSize bounded(target.width * shrink, target.height * shrink);
    properties.decodeIssue = MapCore::CNumbers::format("size bounded: asked for %.0f x %.0f pixels, drawn at %d x %d",
                                                       double(target.width), double(target.height),
                                                       static_cast<int>(bounded.width), static_cast<int>(bounded.height));
    target = bounded;
}

std::string toLower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Reads up to length leading bytes of a file or Qt resource; -1 when it cannot be opened.
long readHead(const std::string& path, unsigned char* buffer, std::size_t length)
{
    if (isResourcePath(path)) {
        QFile file(QString::fromUtf8(path.c_str()));
        if (!file.open(QIODevice::ReadOnly)) {
            return -1;
        }
        return static_cast<long>(file.read(reinterpret_cast<char*>(buffer),
                                           static_cast<qint64>(length)));
    }
    // A theme's path may lead anywhere: opening a pipe or a terminal would wait for a
    // writer, and a device may never end.
    if (!isRegularFile(path)) {
        return -1;
    }
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return -1;
    }
    const std::size_t got = std::fread(buffer, 1, length, file);
    std::fclose(file);
    return static_cast<long>(got);
}

// A picture of a whole view is megabytes that every new map and every new window size
// allocate afresh, and the first touch of each 4 KiB page of fresh memory is a fault that
// costs more than filling the page on some machines. Such pictures ask the kernel for 2 MiB
// pages (where it offers them only on request), which makes a few hundred faults one.
constexpr std::size_t HUGE_PAGE_BYTES = std::size_t{2} << 20;

struct UnmapDeleter {
    std::size_t length;
    void operator()(unsigned char* p) const { ::munmap(p, length); }
};

// A buffer of at least `bytes` at a 2 MiB boundary, or null when the system has no memory
// mapping to give (the caller then takes the ordinary allocator's).
std::shared_ptr<unsigned char> mapHugePageBuffer(std::size_t bytes)
{
    // The tail beyond the last whole 2 MiB stays in ordinary pages, so nothing is wasted.
    const auto pageBytes = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t length = (bytes + pageBytes - 1) / pageBytes * pageBytes;
    void* mapped = ::mmap(nullptr, length + HUGE_PAGE_BYTES, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                          -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    // Trims the extra mapping before and after the aligned part.
    auto* start = static_cast<unsigned char*>(mapped);
    const auto address = reinterpret_cast<std::uintptr_t>(start);
    const std::size_t lead = (HUGE_PAGE_BYTES - address % HUGE_PAGE_BYTES) % HUGE_PAGE_BYTES;
    if (lead > 0)
        ::munmap(start, lead);
    ::munmap(start + lead + length, HUGE_PAGE_BYTES - lead);
    unsigned char* aligned = start + lead;
#ifdef MADV_HUGEPAGE
    // Only advice: without huge pages the buffer is ordinary memory.
    ::madvise(aligned, length, MADV_HUGEPAGE);
#endif
    return std::shared_ptr<unsigned char>(aligned, UnmapDeleter{length});
}

// What the budget of a theme's pictures counts apart: the pictures decoded and kept, and
// the text of SVG documents read.
enum class Spending { PICTURES, SVG_TEXT };

// Counts `bytes` more against the budget of the theme being built, if any. False, with the
// reason in the properties, when the budget refuses them; a budget of pictures taken in
// full refuses even none, so that asking for 0 bytes asks whether any picture may still be
// made.
bool budgetGrants(MapRenderTheme::BitmapProperties& properties, Spending spending, std::size_t bytes)
{
    using MapRenderTheme::ThemePictureBudget;
    ThemePictureBudget* const budget = ThemePictureBudget::current();
    if (budget == nullptr) {
        return true;
    }
    const bool text = spending == Spending::SVG_TEXT;
    const bool granted = text ? budget->takeSvgText(bytes) : !budget->spent() && budget->take(bytes);
    if (!granted) {
        properties.decodeIssue = text ? ThemePictureBudget::svgTextRefusal() : budget->refusal();
    }
    return granted;
}

// Has a codec let go of the document it keeps between a symbol's size and its pixels,
// however the symbol's load ends.
struct DocumentRelease {
    ImageFormatInterface& codec;
    ~DocumentRelease() { codec.releaseDocument(); }
};

std::shared_ptr<ImageFormatInterface> codecForFormat(int format)
{
    switch (format) {
    case AGGBitmap::FORMAT_PNG:
        return AGGBitmap::m_pngProcessor;
    case AGGBitmap::FORMAT_JPEG:
        return AGGBitmap::m_jpgProcessor;
    default:
        return nullptr;
    }
}

} // namespace

AGGBitmap::AGGBitmap() = default;

AGGBitmap::AGGBitmap(int width, int height, int bpp)
    : m_bpp(bpp)
{
    const std::size_t bytes = ImageLimits::bufferSize(width, height, bpp);
    if (bytes == 0) {
        return;
    }
    if (bytes >= HUGE_PAGE_BYTES) {
        m_pixels = mapHugePageBuffer(bytes);
    }
    if (!m_pixels) {
        unsigned char* buffer = new (std::nothrow) unsigned char[bytes];
        if (buffer == nullptr) {
            return;
        }
        m_pixels.reset(buffer, array_deleter<unsigned char>());
    }
    m_width = width;
    m_height = height;
}

AGGBitmap::~AGGBitmap()
{
    destroy();
}

void AGGBitmap::destroy()
{
    m_width = 0;
    m_height = 0;
}

int AGGBitmap::getHeight() const
{
    return m_height;
}

unsigned char* AGGBitmap::getPixels()
{
    return m_pixels.get();
}

int AGGBitmap::getWidth() const
{
    return m_width;
}

int AGGBitmap::getBpp() const
{
    return m_bpp;
}

std::shared_ptr<AGGBitmap> AGGBitmap::getBitmapFromData(const unsigned char* data, int width,
                                                        int height, int bpp)
{
    const std::size_t bytes = ImageLimits::bufferSize(width, height, bpp);
    if (data == nullptr || bytes == 0) {
        return nullptr;
    }
    auto bitmap = std::make_shared<AGGBitmap>(width, height, bpp);
    if (bitmap->getPixels() == nullptr) {
        return nullptr;
    }
    std::memcpy(bitmap->getPixels(), data, bytes);
    return bitmap;
}

void AGGBitmap::swapRB(unsigned char* data, std::size_t length, bool setAlpha)
{
    if (data == nullptr) {
        return;
    }
    for (std::size_t i = 0; i + 4 <= length; i += 4) {
        std::swap(data[i], data[i + 2]);
        if (setAlpha) {
            data[i + 3] = 255;
        }
    }
}

void AGGBitmap::swapRB()
{
    if (m_bpp != 4) {
        return;
    }
    swapRB(m_pixels.get(), static_cast<std::size_t>(m_width) * m_bpp * m_height, false);
}

void AGGBitmap::setImageDataFromRGBBuffer(const unsigned char* rgb)
{
    unsigned char* out = m_pixels.get();
    if (rgb == nullptr || out == nullptr || m_bpp != 4) {
        return;
    }
    const std::size_t count = static_cast<std::size_t>(m_width) * m_height;
    for (std::size_t i = 0; i < count; ++i) {
        out[0] = rgb[0];
        out[1] = rgb[1];
        out[2] = rgb[2];
        out[3] = 255;
        out += 4;
        rgb += 3;
    }
}

int AGGBitmap::getImageFormatFromData(const unsigned char* data, std::size_t length)
{
    if (data == nullptr || length <= 4) {
        return FORMAT_UNKNOWN;
    }
    if (data[1] == 'P' && data[2] == 'N' && data[3] == 'G') {
        return FORMAT_PNG;
    }
    return FORMAT_JPEG;
}

int AGGBitmap::getImageFormatFromFile(const std::string& path)
{
    if (isResourcePath(path)) {
        return MapCore::StringHelpers::endsWith(toLower(path), "png") ? FORMAT_PNG : FORMAT_JPEG;
    }
    unsigned char head[4] = {};
    const long got = readHead(path, head, sizeof(head));
    if (got < 4) {
        return FORMAT_UNKNOWN;
    }
    if (head[1] == 'P' && head[2] == 'N' && head[3] == 'G') {
        return FORMAT_PNG;
    }
    return FORMAT_JPEG;
}

void AGGBitmap::getBitmapTargetSize(const MapRenderTheme::BitmapProperties& properties,
                                    bool scaleFactor, const CustSize& imageSize,
                                    CustSize& targetSize)
{
    using Scaling = MapRenderTheme::RenderDefs::Scaling;
    const float f = scaleFactor ? MapCore::MapSettings::getScaleFactor() : 1.0f;
    switch (properties.scaling) {
    case Scaling::DEFAULT: {
        // Themes size their symbols by a width or a height alone; the other side follows
        // the picture's proportions.
        const bool widthGiven = properties.width > 0.0f;
        const bool heightGiven = properties.height > 0.0f;
        if (!properties.scalingGiven && (widthGiven || heightGiven)) {
            const float width = widthGiven ? properties.width : properties.height * imageSize.width / imageSize.height;
            const float height = heightGiven ? properties.height : properties.width * imageSize.height / imageSize.width;
            targetSize = CustSize(width * f, height * f);
            break;
        }
        const float s = properties.scale > 0.0f ? f * properties.scale : f;
        targetSize = CustSize(imageSize.width * s, imageSize.height * s);
        break;
    }
    case Scaling::TILING: {
        const float t = MapCore::MapSettings::getTileSizeScaled();
        if (imageSize.width > imageSize.height) {
            targetSize = CustSize(t, imageSize.height / imageSize.width * t);
        } else {
            targetSize = CustSize(t * imageSize.width / imageSize.height, t);
        }
        break;
    }
    case Scaling::SIZE:
        targetSize = CustSize(properties.width * f, properties.height * f);
        break;
    case Scaling::PERCENT:
        targetSize = CustSize(imageSize.width * f * properties.width / 100.0f,
                              imageSize.height * f * properties.height / 100.0f);
        break;
    default:
        targetSize = imageSize;
        break;
    }
}

bool AGGBitmap::isUsableTarget()
{
    return m_bpp == 4 && m_pixels && ImageLimits::sizeAllowed(m_width, m_height);
}

bool AGGBitmap::fillFrom(unsigned char* pixels, int width, int height)
{
    if (!isUsableTarget()) {
        return false;
    }
    if (width == m_width && height == m_height) {
        std::memcpy(m_pixels.get(), pixels, ImageLimits::bufferSize(width, height, 4));
        return true;
    }
    const std::shared_ptr<ImageScalerInterface> scaler = m_imageScaler;
    if (!scaler) {
        return false;
    }
    return scaler->scaleImage(pixels, width, height, 4, width * 4, m_width, m_height,
                              m_pixels.get())
        != nullptr;
}

std::shared_ptr<AGGBitmap> AGGBitmap::getBitmapFromFile(
    const std::shared_ptr<MapRenderTheme::BitmapProperties>& properties, bool scaleFactor, bool)
{
    if (!properties) {
        return nullptr;
    }
    const std::string& src = properties->src;
    properties->decodeIssue = fileIssue(src);
    if (!properties->decodeIssue.empty()) {
        return nullptr;
    }
    if (!budgetGrants(*properties, Spending::PICTURES, 0)) {
        return nullptr;
    }
    const std::shared_ptr<ImageFormatInterface> codec = codecForFormat(getImageFormatFromFile(src));
    // Theme pictures come from the web as the theme does: bounded like tiles before any
    // codec trusts what their headers declare.
    int declaredWidth = 0;
    int declaredHeight = 0;
    const TileImageLimits::Refusal refusal = TileImageLimits::pictureFileRefusal(src, declaredWidth, declaredHeight);
    if (refusal != TileImageLimits::Refusal::NONE) {
        properties->decodeIssue = TileImageLimits::describe(refusal);
        return nullptr;
    }
    if (!codec) {
        properties->decodeIssue = "no decoder for it";
        return nullptr;
    }
    // A theme's picture costs its whole source however small the symbol made of it, and a
    // theme may name any number of large pictures: the source, 4 bytes for each pixel its
    // header declares, counts among the theme's pictures before the codec decodes it.
    if (!budgetGrants(*properties, Spending::PICTURES, ImageLimits::bufferSize(declaredWidth, declaredHeight, 4))) {
        return nullptr;
    }
    int width = 0;
    int height = 0;
    CodecBuffer decoded(codec->loadImageFromFile(src.c_str(), width, height, nullptr, -1, -1));
    if (!decoded || !ImageLimits::sizeAllowed(width, height)) {
        properties->decodeIssue = "damaged";
        return nullptr;
    }
    CustSize target;
    getBitmapTargetSize(*properties, scaleFactor,
                        CustSize(static_cast<float>(width), static_cast<float>(height)), target);
    boundTargetSize(*properties, target);
    int targetWidth = 0;
    int targetHeight = 0;
    if (!ImageLimits::truncateSize(target.width, target.height, targetWidth, targetHeight)) {
        properties->decodeIssue = "no pixels at the size asked for";
        return nullptr;
    }
    auto bitmap = std::make_shared<AGGBitmap>(targetWidth, targetHeight, 4);
    bitmap->m_properties = properties;
    if (!bitmap->fillFrom(decoded.get(), width, height)) {
        return nullptr;
    }
    return bitmap;
}

std::shared_ptr<AGGBitmap> AGGBitmap::getBitmapFromSVGFile(
    const std::shared_ptr<MapRenderTheme::BitmapProperties>& properties, bool scaleFactor)
{
    const std::shared_ptr<ImageFormatInterface> codec = m_svgProcessor;
    if (!properties) {
        return nullptr;
    }
    if (!codec) {
        properties->decodeIssue = "no decoder for it";
        return nullptr;
    }
    const std::string& src = properties->src;
    properties->decodeIssue = fileIssue(src);
    if (!properties->decodeIssue.empty()) {
        return nullptr;
    }
    // The renderer decodes every picture the document holds or links while it loads,
    // whatever size they declare, and builds the document from its text: both pass the
    // document's bounds first, and both count among the theme's pictures each time the
    // document is read. The check reads it as the renderer does, so its file counts before
    // the check (unless it is too large to be read at all) and the rest of its text, once
    // expanded, after.
    if (!isResourcePath(src)) {
        const qint64 fileSize = QFileInfo(QString::fromUtf8(src.c_str())).size();
        const std::size_t fileBytes = fileSize >= 0 && fileSize <= qint64{SvgPictureCheck::MAX_DOCUMENT_BYTES}
            ? static_cast<std::size_t>(fileSize)
            : 0;
        if (!budgetGrants(*properties, Spending::PICTURES, 0)
            || !budgetGrants(*properties, Spending::SVG_TEXT, fileBytes)) {
            return nullptr;
        }
        const SvgPictureCheck::Verdict verdict = SvgPictureCheck::check(src);
        properties->decodeIssue = verdict.refusal;
        if (!properties->decodeIssue.empty()
            || !budgetGrants(*properties, Spending::SVG_TEXT, verdict.textBytes - std::min(verdict.textBytes, fileBytes))
            || !budgetGrants(*properties, Spending::PICTURES, verdict.pictureBytes)) {
            return nullptr;
        }
    }
    int width = 0;
    int height = 0;
    if (!codec->getImageDimensions(src.c_str(), width, height)) {
        properties->decodeIssue = "not a readable SVG document";
        return nullptr;
    }
    // The document, parsed for its size, is kept for the pixels and no longer.
    const DocumentRelease release{*codec};
    CustSize target;
    getBitmapTargetSize(*properties, scaleFactor,
                        CustSize(static_cast<float>(width), static_cast<float>(height)), target);
    boundTargetSize(*properties, target);
    // The symbol is rendered at the size the theme asks for; a size that truncates to
    // nothing has no picture.
    int targetWidth = 0;
    int targetHeight = 0;
    if (!ImageLimits::truncateSize(target.width, target.height, targetWidth, targetHeight)) {
        properties->decodeIssue = "no pixels at the size asked for";
        return nullptr;
    }
    auto bitmap = std::make_shared<AGGBitmap>(targetWidth, targetHeight, 4);
    if (!bitmap->isUsableTarget()) {
        return nullptr;
    }
    bitmap->m_properties = properties;
    int renderedWidth = 0;
    int renderedHeight = 0;
    unsigned char* pixels = codec->loadImageFromFile(src.c_str(), renderedWidth, renderedHeight,
                                                     bitmap->getPixels(), bitmap->getWidth(),
                                                     bitmap->getHeight());
    if (pixels == nullptr) {
        return nullptr;
    }
    return bitmap;
}

std::shared_ptr<AGGBitmap> AGGBitmap::getBitmapFromCompressedData(
    const unsigned char* data, std::size_t length, const std::string&,
    const std::shared_ptr<AGGBitmap>& target)
{
    if (data == nullptr || length > static_cast<std::size_t>(INT32_MAX)) {
        return nullptr;
    }
    const std::shared_ptr<ImageFormatInterface> codec =
        codecForFormat(getImageFormatFromData(data, length));
    if (!codec || !TileImageLimits::acceptable(data, length)) {
        return nullptr;
    }
    if (target && !target->isUsableTarget()) {
        return nullptr;
    }
    int width = 0;
    int height = 0;
    CodecBuffer decoded(codec->loadImageFromMemory(data, static_cast<int>(length), width, height,
                                                   nullptr, -1, -1));
    if (!decoded || !ImageLimits::sizeAllowed(width, height)) {
        return nullptr;
    }
    std::shared_ptr<AGGBitmap> result = target;
    if (!result) {
        result = std::make_shared<AGGBitmap>(width, height, 4);
    }
    if (!result->fillFrom(decoded.get(), width, height)) {
        return nullptr;
    }
    return result;
}

bool AGGBitmap::loadFromFile(const std::string& path, const std::string&)
{
    const std::shared_ptr<ImageFormatInterface> codec = codecForFormat(getImageFormatFromFile(path));
    if (!codec || !isUsableTarget() || !TileImageLimits::fileAcceptable(path)) {
        return false;
    }
    int width = 0;
    int height = 0;
    CodecBuffer decoded(codec->loadImageFromFile(path.c_str(), width, height, nullptr, -1, -1));
    if (!decoded || !ImageLimits::sizeAllowed(width, height)) {
        return false;
    }
    return fillFrom(decoded.get(), width, height);
}

bool AGGBitmap::saveBitmapToFile(const std::string& path, MapRenderTheme::Bitmap* bitmap,
                                 const std::string& format, int quality)
{
    if (bitmap == nullptr || bitmap->getPixels() == nullptr || bitmap->getBpp() != 4
        || !ImageLimits::sizeAllowed(bitmap->getWidth(), bitmap->getHeight())) {
        return false;
    }
    const bool png = MapCore::StringHelpers::endsWith(toLower(path), "png") || format == "png";
    const std::shared_ptr<ImageFormatInterface> codec = png ? m_pngProcessor : m_jpgProcessor;
    if (!codec) {
        return false;
    }
    return codec->saveToFile(path.c_str(), bitmap->getPixels(), bitmap->getWidth(),
                             bitmap->getHeight(), quality, png ? "png" : "jpg");
}

std::shared_ptr<AGGBitmap> AGGBitmap::scaleBitmap(std::shared_ptr<AGGBitmap> bitmap, int width,
                                                  int height, bool)
{
    if (!bitmap) {
        return nullptr;
    }
    if (bitmap->getWidth() == width && bitmap->getHeight() == height) {
        return bitmap;
    }
    const std::shared_ptr<ImageScalerInterface> scaler = m_imageScaler;
    if (!scaler || !bitmap->getPixels()
        || !ImageLimits::sizeAllowed(bitmap->getWidth(), bitmap->getHeight())) {
        return nullptr;
    }
    const int bpp = bitmap->getBpp();
    auto scaled = std::make_shared<AGGBitmap>(width, height, bpp);
    if (!scaled->getPixels()) {
        return nullptr;
    }
    if (scaler->scaleImage(bitmap->getPixels(), bitmap->getWidth(), bitmap->getHeight(), bpp,
                           bitmap->getWidth() * bpp, width, height, scaled->getPixels())
        == nullptr) {
        return nullptr;
    }
    scaled->m_properties = bitmap->m_properties;
    return scaled;
}

std::shared_ptr<AGGBitmap> AGGBitmap::getPlanarBitmap(const std::shared_ptr<AGGBitmap>& bitmap)
{
    if (!bitmap) {
        return nullptr;
    }
    return bitmap->planarCopy();
}

std::shared_ptr<AGGBitmap> AGGBitmap::planarCopy()
{
    if (!m_pixels) {
        return nullptr;
    }
    auto planar = std::make_shared<AGGBitmap>(m_width, m_height, m_bpp);
    if (!planar->getPixels()) {
        return nullptr;
    }
    const std::size_t plane = static_cast<std::size_t>(m_width) * m_height;
    const unsigned char* in = m_pixels.get();
    unsigned char* out = planar->getPixels();
    for (std::size_t i = 0; i < plane; ++i) {
        for (int c = 0; c < m_bpp; ++c) {
            out[c * plane + i] = in[i * m_bpp + c];
        }
    }
    return planar;
}

std::shared_ptr<AGGBitmap> AGGBitmap::getInterleavedBitmap(const unsigned char* planar, int width,
                                                           int height, int bpp)
{
    if (planar == nullptr) {
        return nullptr;
    }
    auto bitmap = std::make_shared<AGGBitmap>(width, height, bpp);
    if (!bitmap->getPixels()) {
        return nullptr;
    }
    const std::size_t plane = static_cast<std::size_t>(width) * height;
    unsigned char* out = bitmap->getPixels();
    for (std::size_t i = 0; i < plane; ++i) {
        for (int c = 0; c < bpp; ++c) {
            out[i * bpp + c] = planar[c * plane + i];
        }
    }
    return bitmap;
}

void AGGBitmap::getRotatedSize(int width, int height, float angle, int& rotatedWidth, int& rotatedHeight)
{
    // The rule of the rotation in getRotatedBitmap, in its single precision: x mod 360,
    // then the box of the turned pixel centres.
    const auto reduce = [](float x, float m) {
        return static_cast<float>(static_cast<double>(x) - m * std::floor(static_cast<double>(x) / m));
    };
    const float reduced = reduce(angle, 360.0f);
    if (reduce(reduced, 90.0f) == 0.0f) {
        const bool across = static_cast<int>(reduced) / 90 % 2 == 1;
        rotatedWidth = across ? height : width;
        rotatedHeight = across ? width : height;
        return;
    }
    const float radians = static_cast<float>(reduced * 3.14159265358979323846 / 180.0);
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    const float w1 = static_cast<float>(width - 1);
    const float h1 = static_cast<float>(height - 1);
    rotatedWidth = static_cast<int>(std::floor(1.0f + std::fabs(w1 * c) + std::fabs(h1 * s) + 0.5f));
    rotatedHeight = static_cast<int>(std::floor(1.0f + std::fabs(w1 * s) + std::fabs(h1 * c) + 0.5f));
}

std::shared_ptr<AGGBitmap> AGGBitmap::getRotatedBitmap(float angle, float, float)
{
    if (!m_pixels || !ImageLimits::sizeAllowed(m_width, m_height) || !std::isfinite(angle)) {
        return nullptr;
    }
    // Refuse a turn whose result would pass the image limits before anything is allocated.
    int rotatedWidth = 0;
    int rotatedHeight = 0;
    getRotatedSize(m_width, m_height, angle, rotatedWidth, rotatedHeight);
    if (static_cast<double>(rotatedWidth) * rotatedHeight > static_cast<double>(ImageLimits::MAX_PIXELS)) {
        return nullptr;
    }
    const std::shared_ptr<AGGBitmap> planar = planarCopy();
    if (!planar) {
        return nullptr;
    }
    try {
        const cimg_library::CImg<unsigned char> image(planar->getPixels(), m_width, m_height, 1,
                                                      m_bpp, false);
        const cimg_library::CImg<unsigned char> rotated = image.get_rotate(angle, 2, 0);
        return getInterleavedBitmap(rotated.data(), rotated.width(), rotated.height(), m_bpp);
    } catch (const cimg_library::CImgException&) {
        return nullptr;
    }
}

} // namespace MapGenerator
