// Qt's SVG renderer decodes every picture inside a document while it loads it, whatever
// size the picture declares: a symbol of a few hundred bytes can cost gigabytes. A
// symbol's pictures pass the checks of a theme's raster pictures before Qt sees it.
#include "canvas/SvgPictureCheck.h"
#include "canvas/AGGBitmap.h"
#include "canvas/QtSVGProcessor.h"
#include "canvas/support/HandWrittenPictures.h"
#include "canvas/support/ImageTestFiles.h"
#include "canvas/support/OpenWatch.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

QString base64(const Bytes& bytes)
{
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size())).toBase64());
}

QString inlinePng(const Bytes& bytes)
{
    return QStringLiteral("data:image/png;base64,") + base64(bytes);
}

QString image(const QString& href, const QString& attribute = QStringLiteral("xlink:href"))
{
    return QStringLiteral("<image width=\"16\" height=\"16\" %1=\"%2\"/>").arg(attribute, href);
}

// A symbol of 16 x 16 pixels holding `body`.
QString symbol(const QString& body)
{
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                          "width=\"16\" height=\"16\">")
        + body + QStringLiteral("</svg>\n");
}

class SvgPictureCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ImageTestFiles::ensureGuiApplication();
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("sub")));
        ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("folder")));
        ImageTestFiles::writeBytes(path("huge.png"), hugePng);
        ImageTestFiles::writeBytes(path("small.png"), smallPng);
        ImageTestFiles::writeBytes(path("sub/small.png"), smallPng);
        write("nested.svg",
              QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20000\" height=\"20000\"/>"));
    }

    QString path(const char* name) const { return folder.filePath(QLatin1String(name)); }

    std::string write(const char* name, const QString& text) const
    {
        QFile file(path(name));
        if (!file.open(QIODevice::WriteOnly)) {
            return std::string();
        }
        file.write(text.toUtf8());
        return path(name).toStdString();
    }

    QTemporaryDir folder;
    const Bytes hugePng = HandWrittenPictures::blackPng(4097, 4097);
    const Bytes smallPng = ImageTestFiles::encode(ImageTestFiles::filledImage(8, 8, Qt::red), "png");
};

// Every <image> that Qt may decode is found, wherever it stands and however it names its
// picture; its bytes are checked by content, as Qt reads them.
TEST_F(SvgPictureCheckTest, RefusesASymbolWithAPictureBeyondTheLimits)
{
    const QString huge = inlinePng(hugePng);
    const QString small = inlinePng(smallPng);
    const std::string hugeRefused = "picture 1 inside it, data: PNG, larger than 4096 pixels a side";
    const std::string hugeFileRefused = ", larger than 4096 pixels a side";
    const Bytes smallJpeg = ImageTestFiles::encode(ImageTestFiles::gradientImage(8, 8), "jpg", 90);
    const Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0};
    const struct {
        const char* what;
        QString document;
        std::string refusal; // a part of it; empty: none
    } cases[] = {
        {"no picture", symbol(QStringLiteral("<rect width=\"4\" height=\"4\"/>")), ""},
        {"a small PNG", symbol(image(small)), ""},
        {"a small JPEG that claims to be a PNG", symbol(image(inlinePng(smallJpeg))), ""},
        {"a PNG of 4097 x 4097", symbol(image(huge)), hugeRefused},
        {"the second of two pictures", symbol(image(small) + image(huge)),
         "picture 2 inside it, data: PNG, larger than 4096 pixels a side"},
        {"a JPEG of 101 scans that claims to be a PNG",
         symbol(image(inlinePng(HandWrittenPictures::progressiveJpeg(16, 16, 101)))),
         "picture 1 inside it, data: JPEG, more than 100 scans"},
        {"a GIF", symbol(image(QStringLiteral("data:image/gif;base64,") + base64(gif))),
         "picture 1 inside it, data: image/gif, not a PNG or JPEG"},
        {"an inline SVG not in base64", symbol(image(QStringLiteral("data:image/svg+xml;utf8,&lt;svg/&gt;"))),
         "picture 1 inside it, data:image/svg+xml;utf8,<svg/>, not in base64"},
        {"a large PNG after the last \"base64,\"", symbol(image(small + QStringLiteral("base64,") + base64(hugePng))),
         hugeRefused},
        {"an address with spaces around it", symbol(image(QStringLiteral("  ") + huge + QStringLiteral("\n "))),
         hugeRefused},
        {"an address without prefix", symbol(image(huge, QStringLiteral("href"))), hugeRefused},
        {"an address of another prefix",
         symbol(QStringLiteral("<g xmlns:l=\"http://www.w3.org/1999/xlink\">") + image(huge, QStringLiteral("l:href"))
                + QStringLiteral("</g>")),
         hugeRefused},
        {"an image of the SVG namespace under a prefix",
         QStringLiteral("<s:svg xmlns:s=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">"
                        "<s:image width=\"16\" height=\"16\" xlink:href=\"%1\"/></s:svg>")
             .arg(huge),
         hugeRefused},
        {"an image of another namespace",
         symbol(QStringLiteral("<x:image xmlns:x=\"urn:other\" xlink:href=\"%1\"/>").arg(huge)), hugeRefused},
        {"an image deep within the definitions",
         symbol(QStringLiteral("<defs><g><pattern id=\"p\">") + image(huge) + QStringLiteral("</pattern></g></defs>")),
         hugeRefused},
        {"an image after an element of an undeclared prefix", symbol(QStringLiteral("<u:thing/>") + image(huge)),
         hugeRefused},
        {"an address from an entity",
         QStringLiteral("<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY picture \"huge.png\">]>")
             + symbol(image(QStringLiteral("&picture;"))),
         "picture 1 inside it, huge.png, larger than 4096 pixels a side"},
        {"a picture before an error in the document", symbol(image(huge) + QStringLiteral("</g>")), hugeRefused},
        {"a picture after an error in the document, which Qt never reaches",
         symbol(QStringLiteral("</g>") + image(huge)), ""},
        {"a linked PNG of 4097 x 4097", symbol(image(QStringLiteral("huge.png"))),
         "picture 1 inside it, huge.png, larger than 4096 pixels a side"},
        {"a linked name that Qt completes to a PNG", symbol(image(QStringLiteral("huge"))),
         "picture 1 inside it, huge (huge.png), larger than 4096 pixels a side"},
        {"a linked PNG by its absolute path", symbol(image(path("huge.png"))), hugeFileRefused},
        {"a linked SVG", symbol(image(QStringLiteral("nested.svg"))),
         "picture 1 inside it, nested.svg, not a PNG or JPEG"},
        {"a linked name that Qt completes to an SVG", symbol(image(QStringLiteral("nested"))),
         "picture 1 inside it, nested (nested.svg), not a PNG or JPEG"},
        {"a linked folder", symbol(image(QStringLiteral("folder"))), "picture 1 inside it, folder, not a regular file"},
        {"a linked small PNG", symbol(image(QStringLiteral("small.png"))), ""},
        {"a linked small PNG in a subfolder", symbol(image(QStringLiteral("sub/small.png"))), ""},
        {"a missing picture", symbol(image(QStringLiteral("missing.png"))), ""},
        {"a missing name that no suffix completes", symbol(image(QStringLiteral("absent"))), ""},
        {"an address on the web", symbol(image(QStringLiteral("http://127.0.0.1:1/huge.png"))),
         "picture 1 inside it, http://127.0.0.1:1/huge.png, not a local file"},
        {"a file address", symbol(image(QStringLiteral("file://") + path("huge.png"))), ", not a local file"},
        {"a Qt resource", symbol(image(QStringLiteral(":/huge.png"))),
         "picture 1 inside it, :/huge.png, not a local file"},
        {"a qrc address", symbol(image(QStringLiteral("qrc:/huge.png"))),
         "picture 1 inside it, qrc:/huge.png, not a local file"},
        {"an image without an address", symbol(QStringLiteral("<image width=\"16\" height=\"16\"/>")), ""},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = write(("symbol" + std::to_string(index++) + ".svg").c_str(), c.document);
        const std::string refusal = SvgPictureCheck::refusal(file);
        if (c.refusal.empty()) {
            EXPECT_EQ(refusal, "");
        } else {
            EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
        }
    }
}

// Opening a pipe waits for a writer: a symbol that is one, or that names one, is refused
// without anything opening the pipe. So is a folder.
TEST_F(SvgPictureCheckTest, PipesAndFoldersAreRefusedWithoutBeingOpened)
{
    const std::string pipe = path("pipe.png").toStdString();
    const std::string pipeSymbol = path("pipe.svg").toStdString();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(pipeSymbol.c_str(), 0600), 0);
    const std::string named = write("names-a-pipe.svg", symbol(image(QStringLiteral("pipe.png"))));
    const std::string completed = write("completes-to-a-pipe.svg", symbol(image(QStringLiteral("pipe"))));
    OpenWatch watch;
    ASSERT_TRUE(watch.watch(pipe));
    ASSERT_TRUE(watch.watch(pipeSymbol));
    EXPECT_EQ(SvgPictureCheck::refusal(named), "picture 1 inside it, pipe.png, not a regular file");
    EXPECT_EQ(SvgPictureCheck::refusal(completed), "picture 1 inside it, pipe (pipe.png), not a regular file");
    EXPECT_EQ(SvgPictureCheck::refusal(pipeSymbol), "not a regular file");
    EXPECT_EQ(SvgPictureCheck::refusal(path("folder").toStdString()), "not a regular file");
    EXPECT_EQ(SvgPictureCheck::refusal(path("missing.svg").toStdString()), "not a regular file");
    EXPECT_EQ(watch.opens(), 0);
}

// Qt's SVG codec, noting what reaches it. A symbol that got this far with one of the
// pictures below would cost Qt gigabytes and seconds: for those, nothing is passed on.
class RecordingSvgCodec : public ImageFormatInterface {
public:
    explicit RecordingSvgCodec(bool passOn)
        : m_passOn(passOn)
    {
    }
    bool getImageDimensions(const char* path, int& width, int& height) override
    {
        ++calls;
        return m_passOn && m_qt.getImageDimensions(path, width, height);
    }
    unsigned char* loadImageFromFile(const char* path, int& width, int& height, unsigned char* target,
                                     int requestedWidth, int requestedHeight) override
    {
        ++calls;
        return m_passOn ? m_qt.loadImageFromFile(path, width, height, target, requestedWidth, requestedHeight)
                        : nullptr;
    }
    unsigned char* loadImageFromMemory(const unsigned char*, int, int&, int&, unsigned char*, int, int) override
    {
        ++calls;
        return nullptr;
    }
    bool saveToFile(const char*, const unsigned char*, int, int, int, const char*) override
    {
        ++calls;
        return false;
    }
    int calls = 0;

private:
    const bool m_passOn;
    QtSVGProcessor m_qt;
};

std::shared_ptr<MapRenderTheme::BitmapProperties> symbolProperties(const std::string& src)
{
    auto properties = std::make_shared<MapRenderTheme::BitmapProperties>();
    properties->src = src;
    return properties;
}

// Measured before the check, each of these symbols cost Qt 400 MB to 1.6 GB and 2 to 10
// seconds while it loaded: a PNG of 389 KB that declares 20000 x 20000 pixels inside the
// symbol, four of them, a symbol of 200 bytes linking that PNG, and one linking an SVG
// document of that size. They are refused, named with their reason, before Qt sees them
// (the symbols holding the PNG, of 520 KB and more, for their bytes alone); a symbol with
// a small picture inside still draws it.
TEST_F(SvgPictureCheckTest, SymbolsHoldingHugePicturesNeverReachQt)
{
    using MapGenerator::AGGBitmap;
    const Bytes big = HandWrittenPictures::blackPng(20000, 20000);
    ImageTestFiles::writeBytes(path("big.png"), big);
    write("inner.svg", QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20000\" height=\"20000\"/>"));
    const QString inside = image(inlinePng(big));
    const std::string tooLarge = ", larger than 4096 pixels a side";
    const struct {
        const char* what;
        std::string file;
        std::string refusal;
    } cases[] = {
        {"a PNG inside", write("inside.svg", symbol(inside)), "larger than 256 KiB"},
        {"four of them", write("four.svg", symbol(inside + inside + inside + inside)), "larger than 256 KiB"},
        {"a link to the PNG", write("link.svg", symbol(image(QStringLiteral("big.png")))),
         "picture 1 inside it, big.png" + tooLarge},
        {"a link to an SVG document", write("nested-link.svg", symbol(image(QStringLiteral("inner.svg")))),
         "picture 1 inside it, inner.svg, not a PNG or JPEG"},
    };
    ASSERT_LT(big.size(), 400000u);
    auto recording = std::make_shared<RecordingSvgCodec>(false);
    AGGBitmap::m_svgProcessor = recording;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto properties = symbolProperties(c.file);
        EXPECT_FALSE(AGGBitmap::getBitmapFromSVGFile(properties, false));
        EXPECT_NE(properties->decodeIssue.find(c.refusal), std::string::npos) << properties->decodeIssue;
    }
    EXPECT_EQ(recording->calls, 0) << "a refused symbol reached Qt";

    // An 8 x 8 red PNG filling the symbol.
    recording = std::make_shared<RecordingSvgCodec>(true);
    AGGBitmap::m_svgProcessor = recording;
    const auto properties = symbolProperties(write("small.svg", symbol(image(inlinePng(smallPng)))));
    const auto bitmap = AGGBitmap::getBitmapFromSVGFile(properties, false);
    AGGBitmap::m_svgProcessor.reset();
    ASSERT_TRUE(bitmap) << properties->decodeIssue;
    EXPECT_GT(recording->calls, 0);
    ASSERT_EQ(bitmap->getWidth(), 16);
    ASSERT_EQ(bitmap->getHeight(), 16);
    // Blue, green, red, alpha.
    const unsigned char* centre = bitmap->getPixels() + (8 * 16 + 8) * 4;
    EXPECT_EQ(std::vector<int>(centre, centre + 4), (std::vector<int>{0, 0, 255, 255}));
}

// A symbol costs what one picture and one small document may cost, however often it repeats
// what it holds. Measured before, a symbol of 4 KB linking one flat PNG of 4096 x 4096
// pixels 64 times cost Qt 4.2 GB and 7 s, 16 times 1.1 GB; 1 MB of references to an entity
// of 4000 characters ran out of memory, 144 KB of elements filled by an attribute default
// cost 1.2 GB; one style rule of 1000 selectors over 1000 elements (34 KB) took 15 s; a
// symbol naming /dev/zero as its style sheet file ran out of memory. Each is refused with
// its reason before a renderer sees it.
TEST_F(SvgPictureCheckTest, SymbolsRepeatingWhatTheyHoldAreBoundedAsAWhole)
{
    using MapGenerator::AGGBitmap;
    ImageTestFiles::writeBytes(path("flat.png"), HandWrittenPictures::blackPng(4096, 4096));
    ImageTestFiles::writeBytes(path("quarter.png"), HandWrittenPictures::blackPng(2048, 2048));
    const QString flat = image(QStringLiteral("flat.png"));
    const QString quarter = image(QStringLiteral("quarter.png"));
    const QString smallInside = image(inlinePng(smallPng));
    const auto times = [](const QString& text, int count) { return text.repeated(count); };
    const QString path16 = QStringLiteral("<path d=\"M1 1L15 15L1 15z\"/>");
    // An entity of 4000 characters of paths, named 1000 times.
    const QString entities = QStringLiteral("<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY p '%1'>]>")
                                 .arg(times(QStringLiteral("<path d=\"M1 1L2 2L3 1z\"/>"), 160))
        + symbol(times(QStringLiteral("&p;"), 1000));
    const QString selectors = QStringLiteral(".a") + times(QStringLiteral(",.a"), 999);
    const QString classed = QStringLiteral("<path class=\"a\" d=\"M1 1L2 2z\"/>");
    // As image editors write them: a rule for each of a few dozen classes.
    QString editorSheet;
    for (int i = 0; i < 30; ++i) {
        editorSheet += QStringLiteral(".st%1{fill:#FF0000;stroke:#000000;}").arg(i);
    }
    const std::string tooMuchStyle = "style rules too many for its elements";
    const struct {
        const char* what;
        QString document;
        std::string refusal; // a part of it; empty: none
        std::size_t pictureBytes;
    } cases[] = {
        {"one link to a picture of 4096 x 4096", symbol(flat), "", 4096u * 4096 * 4},
        {"four links to a picture of 2048 x 2048", symbol(times(quarter, 4)), "", 4096u * 4096 * 4},
        {"two small pictures inside", symbol(smallInside + smallInside), "", 2 * 8 * 8 * 4},
        {"64 links to a picture of 4096 x 4096", symbol(times(flat, 64)),
         "picture 2 inside it, flat.png, passes 4096 x 4096 pixels with the pictures before it", 0},
        {"16 links to it", symbol(times(flat, 16)), "picture 2 inside it, flat.png, passes 4096 x 4096 pixels", 0},
        {"five links to a picture of 2048 x 2048", symbol(times(quarter, 5)),
         "picture 5 inside it, quarter.png, passes 4096 x 4096 pixels", 0},
        {"two pictures of 4096 x 4096 inside",
         symbol(times(image(inlinePng(HandWrittenPictures::blackPng(4096, 4096))), 2)),
         "picture 2 inside it, data: PNG, passes 4096 x 4096 pixels", 0},
        {"a file over 256 KiB", symbol(QString(256 * 1024, QLatin1Char(' '))), "larger than 256 KiB", 0},
        {"an entity expanded to 4 MB", entities, "larger than 256 KiB with its entities and attribute defaults expanded",
         0},
        {"an entity of text expanded to 4 MB in one text element",
         QStringLiteral("<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY t '%1'>]>").arg(QString(4000, QLatin1Char('x')))
             + symbol(QStringLiteral("<text>%1</text>").arg(times(QStringLiteral("&t;"), 1000))),
         "larger than 256 KiB with its entities and attribute defaults expanded", 0},
        {"an attribute default of 100 references to it",
         QStringLiteral("<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY t '%1'><!ATTLIST path d CDATA '%2'>]>")
                 .arg(QString(4000, QLatin1Char('x')), times(QStringLiteral("&t;"), 100))
             + symbol(QString()),
         "larger than 256 KiB with its entities and attribute defaults expanded", 0},
        {"entities as an image editor declares them",
         QStringLiteral("<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY ns_svg \"http://www.w3.org/2000/svg\">"
                        "<!ENTITY ns_xlink \"http://www.w3.org/1999/xlink\">]>"
                        "<svg xmlns=\"&ns_svg;\" xmlns:xlink=\"&ns_xlink;\" width=\"16\" height=\"16\">%1</svg>")
             .arg(times(path16, 1000)),
         "", 0},
        {"an attribute default filling 1000 paths with 4 MB",
         QStringLiteral("<?xml version=\"1.0\"?><!DOCTYPE svg [<!ATTLIST path d CDATA \"%1\">]>")
                 .arg(times(QStringLiteral("M1 1L2 2L3 1z"), 300))
             + symbol(times(QStringLiteral("<path/>"), 1000)),
         "larger than 256 KiB with its entities and attribute defaults expanded", 0},
        {"one rule of 1000 selectors over 1000 elements",
         symbol(QStringLiteral("<style>%1{fill:red}</style>").arg(selectors) + times(classed, 1000)), tooMuchStyle, 0},
        {"a rule of 1000 selectors in an at-rule, with comments and quoted braces",
         symbol(QStringLiteral("<style>@media all { /* { */ %1, [x=\"{\"] {fill:red} }</style>").arg(selectors)
                + times(classed, 1000)),
         tooMuchStyle, 0},
        {"a style sheet file of a device",
         QStringLiteral("<?xml version=\"1.0\"?><?xml-stylesheet type=\"text/css\" href=\"/dev/zero\"?>")
             + symbol(QString()),
         "names a style sheet file (xml-stylesheet)", 0},
        {"30 rules an image editor writes over 1000 elements",
         symbol(QStringLiteral("<style>%1</style>").arg(editorSheet) + times(path16, 1000)), "", 0},
    };
    // The entity of 4 MB as the XML reader also reads it: in UTF-16 without a byte order mark.
    const QString utf16Entities = entities.mid(entities.indexOf(QLatin1String("<!DOCTYPE")));
    const std::string utf16 = ImageTestFiles::writeBytes(
        path("utf16.svg"),
        Bytes(reinterpret_cast<const unsigned char*>(utf16Entities.utf16()),
              reinterpret_cast<const unsigned char*>(utf16Entities.utf16() + utf16Entities.size())));
    EXPECT_EQ(SvgPictureCheck::refusal(utf16), "larger than 256 KiB with its entities and attribute defaults expanded");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = write((std::string(c.what) + ".svg").c_str(), c.document);
        const SvgPictureCheck::Verdict verdict = SvgPictureCheck::check(file);
        if (c.refusal.empty()) {
            EXPECT_EQ(verdict.refusal, "");
            EXPECT_EQ(verdict.pictureBytes, c.pictureBytes);
            continue;
        }
        EXPECT_NE(verdict.refusal.find(c.refusal), std::string::npos) << verdict.refusal;
        auto recording = std::make_shared<RecordingSvgCodec>(false);
        AGGBitmap::m_svgProcessor = recording;
        const auto properties = symbolProperties(file);
        EXPECT_FALSE(AGGBitmap::getBitmapFromSVGFile(properties, false));
        AGGBitmap::m_svgProcessor.reset();
        EXPECT_EQ(properties->decodeIssue, verdict.refusal);
        EXPECT_EQ(recording->calls, 0) << "a refused symbol reached the renderer";
    }
}

// A symbol may name one picture file again and again: its verdict is the same each time,
// so the check reads it once, and counts its pixels for each reference (Qt decodes each
// into a picture of its own). Before, each reference opened the file twice.
TEST_F(SvgPictureCheckTest, APictureFileNamedAgainIsReadOnce)
{
    const std::string picture = ImageTestFiles::writeBytes(path("again.png"), HandWrittenPictures::blackPng(1024, 512));
    // The last reference finds the same file by the suffix Qt tries.
    const std::string file = write("again.svg", symbol(image(QStringLiteral("again.png")).repeated(3)
                                                       + image(QStringLiteral("again"))));
    OpenWatch watch;
    ASSERT_TRUE(watch.watch(picture));
    const SvgPictureCheck::Verdict verdict = SvgPictureCheck::check(file);
    EXPECT_EQ(verdict.refusal, "");
    EXPECT_EQ(verdict.pictureBytes, 4u * 1024 * 512 * SvgPictureCheck::DECODED_BYTES_PER_PIXEL);
    EXPECT_EQ(watch.opens(), 1);
}

// A symbol file beyond the bound is refused by its size alone, without being opened.
TEST_F(SvgPictureCheckTest, ASymbolFileBeyondTheBoundIsNotRead)
{
    const std::string file = write("large.svg", symbol(QString(256 * 1024, QLatin1Char(' '))));
    OpenWatch watch;
    ASSERT_TRUE(watch.watch(file));
    EXPECT_EQ(SvgPictureCheck::refusal(file), "larger than 256 KiB");
    EXPECT_EQ(watch.opens(), 0);
}

std::vector<std::string> svgFilesIn(const QString& folder)
{
    std::vector<std::string> files;
    QDirIterator it(folder, {QStringLiteral("*.svg")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files.push_back(it.next().toStdString());
    }
    return files;
}

// The symbols and patterns that come with the program pass.
TEST(SvgPictureCheck, TheProgramsOwnSymbolsPass)
{
    ImageTestFiles::ensureGuiApplication();
    const std::vector<std::string> files = svgFilesIn(QStringLiteral(TESSELIN_SOURCE_DIR "/app"));
    EXPECT_FALSE(files.empty());
    for (const std::string& file : files) {
        EXPECT_EQ(SvgPictureCheck::refusal(file), "") << file;
    }
}

// The SVG symbols of a real theme pass.
TEST(SvgPictureCheck, TheSymbolsOfARealThemePass)
{
    ImageTestFiles::ensureGuiApplication();
    const QString folder = QStringLiteral(TESSELIN_TESTDATA_DIR "/themes/freemap-slovakia-v4/symbols");
    const std::vector<std::string> files = svgFilesIn(folder);
    if (files.empty()) {
        GTEST_SKIP() << "no SVG symbols in " << folder.toStdString();
    }
    for (const std::string& file : files) {
        EXPECT_EQ(SvgPictureCheck::refusal(file), "") << file;
    }
}

} // namespace
