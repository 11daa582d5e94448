#include "canvas/SvgPictureCheck.h"

#include "canvas/TileImageLimits.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QSet>
#include <QString>
#include <QTextCodec>
#include <QUrl>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstdint>

namespace {

// Text from the document as a log line may show it: without control characters, and
// shortened.
std::string printable(const QString& text)
{
    constexpr int MAX_LENGTH = 60;
    QString shown = text.left(MAX_LENGTH);
    for (QChar& c : shown) {
        if (c.category() == QChar::Other_Control) {
            c = QLatin1Char('?');
        }
    }
    if (text.size() > MAX_LENGTH) {
        shown += QStringLiteral("...");
    }
    return shown.toUtf8().toStdString();
}

// What a picture named by an <image> costs: empty `refusal` when Qt may decode it, and then
// the pixels it decodes it into. `name` shows the picture in a log line.
struct PictureCost {
    std::string name;
    std::string refusal;
    std::uint64_t pixels = 0;
};

// The verdict on a picture file and what it costs, kept for the length of one check: a
// document may name one file any number of times, and each reference costs the same.
struct FileCost {
    std::string refusal;
    std::uint64_t pixels = 0;
};
using FileCosts = QHash<QString, FileCost>;

// The pixels of a picture of the sides its header declares, which is what Qt decodes it
// into.
std::uint64_t pixelsOf(int width, int height)
{
    return std::uint64_t(width) * std::uint64_t(height);
}

// Qt decodes an inline picture from the text after the last "base64,", and finds its
// format in the bytes: the same bytes are checked here, whatever type the text claims.
PictureCost inlineCost(const QString& href)
{
    const QLatin1String base64("base64,");
    const int start = href.lastIndexOf(base64);
    if (start < 0) {
        return {printable(href), "not in base64"};
    }
    const QByteArray bytes = QByteArray::fromBase64(href.mid(start + base64.size()).toLatin1());
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto length = static_cast<std::size_t>(bytes.size());
    int width = 0;
    int height = 0;
    const TileImageLimits::Refusal refusal = TileImageLimits::pictureRefusal(data, length, width, height);
    std::string kind;
    if (bytes.startsWith("\x89PNG")) {
        kind = "PNG";
    } else if (bytes.startsWith("\xFF\xD8")) {
        kind = "JPEG";
    } else {
        // The type that the text claims.
        int end = 5;
        while (end < href.size() && href[end] != QLatin1Char(';') && href[end] != QLatin1Char(',')) {
            ++end;
        }
        kind = end > 5 ? printable(href.mid(5, end - 5)) : "picture";
    }
    if (refusal != TileImageLimits::Refusal::NONE) {
        return {"data: " + kind, TileImageLimits::describe(refusal)};
    }
    return {"data: " + kind, std::string(), pixelsOf(width, height)};
}

// Qt opens a linked picture relative to the document's folder, and when that name does not
// open, tries it with the suffix of each image format it reads (so that "big" finds
// "big.png" or "big.svg"). The first of them that exists is the one checked here. A name
// that exists as no regular file is not opened at all.
PictureCost linkCost(const QString& href, const QDir& folder, FileCosts& known)
{
    const std::string name = printable(href);
    // A Qt resource, or a name with a scheme: nothing a theme on disk holds.
    if (href.startsWith(QLatin1Char(':')) || !QUrl(href).isRelative()) {
        return {name, "not a local file"};
    }
    const QString path = folder.absoluteFilePath(href);
    QString found;
    if (QFileInfo::exists(path)) {
        found = path;
    } else {
        for (const QByteArray& suffix : QImageReader::supportedImageFormats()) {
            const QString candidate = path + QLatin1Char('.') + QString::fromLatin1(suffix);
            if (QFileInfo::exists(candidate)) {
                found = candidate;
                break;
            }
        }
    }
    // A picture that is not there costs nothing: Qt leaves it out and draws the rest.
    if (found.isEmpty()) {
        return {};
    }
    const std::string shown = found == path ? name : name + " (" + printable(QFileInfo(found).fileName()) + ")";
    auto cost = known.constFind(found);
    if (cost == known.constEnd()) {
        int width = 0;
        int height = 0;
        const TileImageLimits::Refusal refusal =
            TileImageLimits::pictureFileRefusal(found.toUtf8().toStdString(), width, height);
        cost = known.insert(found, refusal == TileImageLimits::Refusal::NONE
                                       ? FileCost{std::string(), pixelsOf(width, height)}
                                       : FileCost{TileImageLimits::describe(refusal), 0});
    }
    return {shown, cost->refusal, cost->pixels};
}

PictureCost hrefCost(const QString& href, const QDir& folder, FileCosts& knownFiles)
{
    // What Qt takes for a picture's name: the trimmed text, inline data when it starts so.
    if (href.isEmpty()) {
        return {};
    }
    if (href.startsWith(QLatin1String("data"))) {
        return inlineCost(href);
    }
    return linkCost(href, folder, knownFiles);
}

// The steps of matching one style sheet against one element: n x (n + d) for each rule of
// n selectors and d declarations. A rule's selectors are the commas of the text before its
// block plus one; its declarations are the colons within the block. Comments and quoted
// text are skipped as the style parser skips them; a block within a block (an at-rule's)
// is counted as a rule of its own.
std::uint64_t sheetSteps(const QString& sheet)
{
    std::uint64_t steps = 0;
    std::uint64_t commas = 0;
    std::uint64_t selectors = 0;
    std::uint64_t declarations = 0;
    bool inRule = false;
    const auto closeRule = [&] {
        if (inRule) {
            steps += selectors * (selectors + declarations);
        }
        inRule = false;
    };
    const int length = sheet.size();
    for (int i = 0; i < length; ++i) {
        const QChar c = sheet[i];
        if (c == QLatin1Char('/') && i + 1 < length && sheet[i + 1] == QLatin1Char('*')) {
            const int end = sheet.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? length : end + 1;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            for (++i; i < length && sheet[i] != c; ++i) {
                if (sheet[i] == QLatin1Char('\\')) {
                    ++i;
                }
            }
        } else if (c == QLatin1Char(',')) {
            ++commas;
        } else if (c == QLatin1Char(':')) {
            ++declarations;
        } else if (c == QLatin1Char('{')) {
            closeRule();
            selectors = commas + 1;
            declarations = 0;
            inRule = true;
            commas = 0;
        } else if (c == QLatin1Char('}')) {
            closeRule();
            commas = 0;
        } else if (c == QLatin1Char(';')) {
            commas = 0;
        }
    }
    closeRule();
    return steps;
}

// The document's text as Qt's XML reader decodes it: by the byte order mark or the first
// bytes of "<?xml" when they show a UTF-16 or UTF-32 form, otherwise by the encoding that
// the XML declaration names, UTF-8 when it names none.
QString documentText(const QByteArray& bytes)
{
    const auto byte = [&bytes](int i) { return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0x100; };
    int mib = 0;
    if ((byte(0) == 0 && byte(1) == 0 && byte(2) == 0xFE && byte(3) == 0xFF)
        || (byte(0) == 0xFF && byte(1) == 0xFE && byte(2) == 0 && byte(3) == 0)) {
        mib = 1017; // UTF-32 with a byte order mark
    } else if (byte(0) == 0x3C && byte(1) == 0 && byte(2) == 0 && byte(3) == 0) {
        mib = 1019; // UTF-32LE
    } else if (byte(0) == 0 && byte(1) == 0 && byte(2) == 0 && byte(3) == 0x3C) {
        mib = 1018; // UTF-32BE
    } else if ((byte(0) == 0xFE && byte(1) == 0xFF) || (byte(0) == 0xFF && byte(1) == 0xFE)) {
        mib = 1015; // UTF-16 with a byte order mark
    } else if (byte(0) == 0x3C && byte(1) == 0) {
        mib = 1014; // UTF-16LE
    } else if (byte(0) == 0 && byte(1) == 0x3C) {
        mib = 1013; // UTF-16BE
    }
    QTextCodec* codec = mib != 0 ? QTextCodec::codecForMib(mib) : nullptr;
    if (codec == nullptr) {
        // Only the XML declaration is read for its encoding.
        QXmlStreamReader declaration(bytes);
        if (declaration.readNext() == QXmlStreamReader::StartDocument) {
            codec = QTextCodec::codecForName(declaration.documentEncoding().toLatin1());
        }
    }
    if (codec == nullptr) {
        codec = QTextCodec::codecForMib(106); // UTF-8
    }
    return codec != nullptr ? codec->toUnicode(bytes) : QString::fromUtf8(bytes);
}

// The characters that the entity references of a document expand to, counted before the
// XML reader sees them: the reader expands each reference (up to some 4100 characters,
// nested references included) wherever it stands, also into the attribute defaults of
// the document's type declaration while it reads that, so that a few hundred KB of
// references are gigabytes before the first element. The internal entities the document
// declares count with their values, nested references expanded in turn; any reference
// whose expansion is not plain from the text (an entity declared twice, declared outside
// the document, or built by parameter entities or character references) counts as the
// most the reader expands one to, and more.
class EntityExpansion {
public:
    explicit EntityExpansion(const QString& text)
        : m_text(text)
    {
        const QLatin1String keyword("<!ENTITY");
        for (int at = m_text.indexOf(keyword); at >= 0; at = m_text.indexOf(keyword, at + keyword.size())) {
            int i = skipSpace(at + keyword.size());
            if (i < m_text.size() && m_text[i] == QLatin1Char('%')) {
                m_parameterEntities = true;
                continue;
            }
            const int nameStart = i;
            while (i < m_text.size() && !m_text[i].isSpace() && m_text[i] != QLatin1Char('>')) {
                ++i;
            }
            const QString name = m_text.mid(nameStart, i - nameStart);
            i = skipSpace(i);
            const QChar quote = i < m_text.size() ? m_text[i] : QChar();
            const int end = quote == QLatin1Char('"') || quote == QLatin1Char('\'') ? m_text.indexOf(quote, i + 1) : -1;
            if (end < 0 || m_values.contains(name) || m_unknown.contains(name)) {
                m_values.remove(name);
                m_unknown.insert(name);
            } else {
                m_values.insert(name, m_text.mid(i + 1, end - i - 1));
            }
        }
    }

    // The characters the references of the whole text expand to; at most a little above
    // `bound`.
    std::uint64_t total(std::uint64_t bound)
    {
        if (m_values.isEmpty() && m_unknown.isEmpty() && !m_parameterEntities) {
            return 0;
        }
        return referencesIn(m_text, 0, bound);
    }

private:
    // More than the XML reader expands one reference to.
    static constexpr std::uint64_t UNKNOWN_REFERENCE = 8192;
    // Entities expanding into entities: real documents nest one or two.
    static constexpr int MAX_NESTING = 16;

    int skipSpace(int i) const
    {
        while (i < m_text.size() && m_text[i].isSpace()) {
            ++i;
        }
        return i;
    }

    std::uint64_t referencesIn(const QString& text, int depth, std::uint64_t bound)
    {
        std::uint64_t sum = 0;
        const int length = text.size();
        for (int i = text.indexOf(QLatin1Char('&')); i >= 0 && sum <= bound; i = text.indexOf(QLatin1Char('&'), i + 1)) {
            int end = i + 1;
            while (end < length && !text[end].isSpace() && text[end] != QLatin1Char(';') && text[end] != QLatin1Char('&')
                   && text[end] != QLatin1Char('<') && text[end] != QLatin1Char('"') && text[end] != QLatin1Char('\'')) {
                ++end;
            }
            if (end >= length || text[end] != QLatin1Char(';') || end == i + 1) {
                continue;
            }
            // A character reference; within an entity's value it may build a reference.
            if (text[i + 1] == QLatin1Char('#')) {
                sum += depth > 0 ? UNKNOWN_REFERENCE : 0;
            } else {
                sum += referenceLength(text.mid(i + 1, end - i - 1), depth, bound);
            }
            i = end;
        }
        return sum;
    }

    std::uint64_t referenceLength(const QString& name, int depth, std::uint64_t bound)
    {
        if (m_parameterEntities || m_unknown.contains(name)) {
            return UNKNOWN_REFERENCE;
        }
        const auto value = m_values.constFind(name);
        if (value == m_values.constEnd()) {
            static const char* const predefined[] = {"amp", "lt", "gt", "apos", "quot"};
            for (const char* known : predefined) {
                if (name == QLatin1String(known)) {
                    return 1;
                }
            }
            return UNKNOWN_REFERENCE;
        }
        const auto known = m_lengths.constFind(name);
        if (known != m_lengths.constEnd()) {
            return known.value();
        }
        // A loop, which the reader refuses, or nesting no real document needs.
        if (depth >= MAX_NESTING || m_open.contains(name)) {
            return UNKNOWN_REFERENCE;
        }
        m_open.insert(name);
        const std::uint64_t length = std::min<std::uint64_t>(
            UNKNOWN_REFERENCE, static_cast<std::uint64_t>(value.value().size()) + referencesIn(value.value(), depth + 1, bound));
        m_open.remove(name);
        m_lengths.insert(name, length);
        return length;
    }

    const QString m_text;
    QHash<QString, QString> m_values;
    QSet<QString> m_unknown;
    QSet<QString> m_open;
    QHash<QString, std::uint64_t> m_lengths;
    bool m_parameterEntities = false;
};

std::string describeStyleSteps()
{
    return "style rules too many for its elements (more than " + std::to_string(SvgPictureCheck::MAX_STYLE_STEPS)
        + " selector and declaration matches)";
}

} // namespace

std::string SvgPictureCheck::refusal(const std::string& path)
{
    return check(path).refusal;
}

SvgPictureCheck::Verdict SvgPictureCheck::check(const std::string& path)
{
    const QString fileName = QString::fromUtf8(path.c_str());
    const QFileInfo info(fileName);
    // A pipe or a terminal would keep the reader waiting.
    if (!info.isFile()) {
        return {"not a regular file"};
    }
    const std::string tooLarge = "larger than " + std::to_string(MAX_DOCUMENT_BYTES / 1024) + " KiB";
    if (info.size() > static_cast<qint64>(MAX_DOCUMENT_BYTES)) {
        return {tooLarge};
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        return {"cannot be read"};
    }
    const QByteArray bytes = file.read(static_cast<qint64>(MAX_DOCUMENT_BYTES) + 1);
    const std::string tooLargeExpanded = tooLarge + " with its entities and attribute defaults expanded";
    if (bytes.size() > static_cast<int>(MAX_DOCUMENT_BYTES)) {
        return {tooLarge};
    }
    if (EntityExpansion(documentText(bytes)).total(MAX_DOCUMENT_BYTES) > MAX_DOCUMENT_BYTES) {
        return {tooLargeExpanded};
    }
    const QDir folder = info.absoluteDir();
    QXmlStreamReader xml(bytes);
    // Read as Qt's SVG handler reads it: names without their prefixes, whether those are
    // declared or not, and with the same entities.
    xml.setNamespaceProcessing(false);
    // The text as Qt reads it, entities and the attribute defaults of the document's type
    // declaration filled in: element and attribute names, values and character data. For a
    // document without them this is less than its bytes.
    std::uint64_t text = 0;
    std::uint64_t elements = 0;
    std::uint64_t styleSteps = 0;
    std::uint64_t pixels = 0;
    int pictures = 0;
    FileCosts knownFiles;
    // The text of the <style> element being read, and how deep within it the reader is.
    QString sheet;
    int styleDepth = 0;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::Characters) {
            text += static_cast<std::uint64_t>(xml.text().size());
            if (styleDepth > 0) {
                sheet += xml.text();
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (styleDepth > 0 && --styleDepth == 0) {
                styleSteps += sheetSteps(sheet);
                sheet.clear();
            }
        } else if (token == QXmlStreamReader::StartElement) {
            ++elements;
            text += static_cast<std::uint64_t>(xml.qualifiedName().size());
            const QXmlStreamAttributes attributes = xml.attributes();
            for (const QXmlStreamAttribute& attribute : attributes) {
                text += static_cast<std::uint64_t>(attribute.qualifiedName().size() + attribute.value().size());
            }
            if (styleDepth > 0) {
                ++styleDepth;
            } else if (xml.name() == QLatin1String("style")) {
                styleDepth = 1;
            }
            if (xml.name() == QLatin1String("image")) {
                ++pictures;
                // Qt takes the picture from xlink:href; every prefix is looked at, and none.
                for (const QXmlStreamAttribute& attribute : attributes) {
                    if (attribute.name() != QLatin1String("href")
                        || attribute.qualifiedName().startsWith(QLatin1String("xmlns:"))) {
                        continue;
                    }
                    const PictureCost cost = hrefCost(attribute.value().toString().trimmed(), folder, knownFiles);
                    pixels += cost.pixels;
                    std::string why = cost.refusal;
                    if (why.empty() && pixels > MAX_PICTURE_PIXELS) {
                        why = "passes " + std::to_string(TileImageLimits::MAX_SIDE) + " x "
                            + std::to_string(TileImageLimits::MAX_SIDE) + " pixels with the pictures before it";
                    }
                    if (!why.empty()) {
                        return {"picture " + std::to_string(pictures) + " inside it, " + cost.name + ", " + why};
                    }
                }
            }
        } else if (token == QXmlStreamReader::ProcessingInstruction) {
            // Qt reads the CSS file such an instruction names, relative to the working
            // folder and to its end: a device never ends, and a pipe keeps it waiting.
            if (xml.processingInstructionTarget() == QLatin1String("xml-stylesheet")) {
                return {"names a style sheet file (xml-stylesheet)"};
            }
            continue;
        } else {
            continue;
        }
        if (text > MAX_DOCUMENT_BYTES) {
            return {tooLargeExpanded};
        }
        if (styleSteps > 0 && elements > MAX_STYLE_STEPS / styleSteps) {
            return {describeStyleSteps()};
        }
    }
    // An error in the document ends Qt's reading where it ends this one: what comes before
    // it was counted, and Qt reads nothing after it.
    return {std::string(), static_cast<std::size_t>(pixels) * DECODED_BYTES_PER_PIXEL,
            std::max(static_cast<std::size_t>(bytes.size()), static_cast<std::size_t>(text))};
}
