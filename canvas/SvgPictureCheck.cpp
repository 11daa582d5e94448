#include "canvas/SvgPictureCheck.h"

#include "canvas/TileImageLimits.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QString>
#include <QUrl>
#include <QXmlStreamReader>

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

// Qt decodes an inline picture from the text after the last "base64,", and finds its
// format in the bytes: the same bytes are checked here, whatever type the text claims.
std::string inlineRefusal(const QString& href)
{
    const QLatin1String base64("base64,");
    const int start = href.lastIndexOf(base64);
    if (start < 0) {
        return printable(href) + ", not in base64";
    }
    const QByteArray bytes = QByteArray::fromBase64(href.mid(start + base64.size()).toLatin1());
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto length = static_cast<std::size_t>(bytes.size());
    const TileImageLimits::Refusal refusal = TileImageLimits::pictureRefusal(data, length);
    if (refusal == TileImageLimits::Refusal::NONE) {
        return std::string();
    }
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
    return "data: " + kind + ", " + TileImageLimits::describe(refusal);
}

// Qt opens a linked picture relative to the document's folder, and when that name does not
// open, tries it with the suffix of each image format it reads (so that "big" finds
// "big.png" or "big.svg"). The first of them that exists is the one checked here. A name
// that exists as no regular file is not opened at all.
std::string linkRefusal(const QString& href, const QDir& folder)
{
    const std::string name = printable(href);
    // A Qt resource, or a name with a scheme: nothing a theme on disk holds.
    if (href.startsWith(QLatin1Char(':')) || !QUrl(href).isRelative()) {
        return name + ", not a local file";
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
        return std::string();
    }
    const TileImageLimits::Refusal refusal = TileImageLimits::pictureFileRefusal(found.toUtf8().toStdString());
    if (refusal == TileImageLimits::Refusal::NONE) {
        return std::string();
    }
    const std::string shown = found == path ? name : name + " (" + printable(QFileInfo(found).fileName()) + ")";
    return shown + ", " + TileImageLimits::describe(refusal);
}

std::string hrefRefusal(const QString& href, const QDir& folder)
{
    // What Qt takes for a picture's name: the trimmed text, inline data when it starts so.
    if (href.isEmpty()) {
        return std::string();
    }
    if (href.startsWith(QLatin1String("data"))) {
        return inlineRefusal(href);
    }
    return linkRefusal(href, folder);
}

} // namespace

std::string SvgPictureCheck::refusal(const std::string& path)
{
    const QString fileName = QString::fromUtf8(path.c_str());
    const QFileInfo info(fileName);
    // A pipe or a terminal would keep the reader waiting.
    if (!info.isFile()) {
        return "not a regular file";
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        return "cannot be read";
    }
    const QDir folder = info.absoluteDir();
    QXmlStreamReader xml(&file);
    // Read as Qt's SVG handler reads it: names without their prefixes, whether those are
    // declared or not, and with the same entities.
    xml.setNamespaceProcessing(false);
    int pictures = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("image")) {
            continue;
        }
        ++pictures;
        // Qt takes the picture from xlink:href; every prefix is looked at, and none.
        for (const QXmlStreamAttribute& attribute : xml.attributes()) {
            if (attribute.name() != QLatin1String("href")
                || attribute.qualifiedName().startsWith(QLatin1String("xmlns:"))) {
                continue;
            }
            const std::string why = hrefRefusal(attribute.value().toString().trimmed(), folder);
            if (!why.empty()) {
                return "picture " + std::to_string(pictures) + " inside it, " + why;
            }
        }
    }
    // An error in the document ends Qt's reading where it ends this one: the pictures
    // before it were checked, and Qt decodes none after it.
    return std::string();
}
