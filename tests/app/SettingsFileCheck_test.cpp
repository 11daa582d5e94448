// The check of the settings file before QSettings reads it: it reads the file as QSettings
// does, takes out exactly the values that QSettings must not parse, and the program then
// loads the defaults for them and keeps everything else.
#include "app/CGlobalSettings.h"
#include "app/SettingsFileCheck.h"
#include "app/support/GuiTestEnvironment.h"
#include "app/support/SettingsFileAgreement.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using AppTest::GuiTestEnvironment;
using ValueKind = SettingsFileCheck::ValueKind;

namespace {

// Builds a "@Variant(" value by writing the same escaped prefix depth times and then one closing
// element and the bracket, so the line grows with depth; nested(15) must be kept and
// nested(100000) taken out.
QByteArray nested(int depth)
{
    // The value has no key; the test puts "deep=" in front of every table line that starts with
    // "@Variant(".
    QByteArray value = "@Variant(";
    for (int i = 0; i < depth; ++i) {
        value += "\\0\\0\\0\\t\\0\\0\\0\\x1"; // a list of one element
    }
    return value + "\\0\\0\\0\\x2\\0\\0\\0\\x1)";
}

// One row of the table: a label for SCOPED_TRACE, the line as it is written into the file, and
// whether the check must leave it in place (true) or take it out and report its key (false).
struct ValueCase {
    const char* what;
    QByteArray line;
    bool kept;
};

// Each line under the key it names; trackWidth is a number, lastSearchQuery a text,
// recentMaps a list of texts and windowState bytes; other keys are not the program's.
std::vector<ValueCase> valueCases()
{
    // The backslashes are doubled for C++, so the file holds escape sequences as text, as
    // QSettings writes them. Several payloads come back quoted or spelt with escapes, so the check
    // has to undo quoting and escapes before it judges a value. A leading "@@" or a missing
    // closing bracket leaves a plain text that stays.
    return {
        {"float as the program stores it", "trackWidth=@Variant(\\0\\0\\0\\x87@\\x80\\0\\0)", true},
        {"the float of Qt 5's streams", "trackWidth=@DateTime(\\0\\0\\0&\\0@\\x10\\0\\0\\0\\0\\0\\0)", true},
        {"an int for a number", "trackWidth=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)", true},
        {"a list claiming 2^31 entries", "trackWidth=@Variant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)", false},
        {"the same, spelt with escapes", "trackWidth=\\x40Variant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)", false},
        {"the same, quoted", "trackWidth=\"@Variant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)\"", false},
        {"an empty list for a number", "trackWidth=@Variant(\\0\\0\\0\\t\\0\\0\\0\\0)", false},
        {"a float cut short", "trackWidth=@Variant(\\0\\0\\0\\x87@\\x80)", false},
        {"bytes for a number", "mapZoom=@ByteArray(\\xff\\xff)", false},
        {"a plain number too large for its type", "mapZoom=99999999999999999999", true},
        {"bytes for a text", "lastSearchQuery=@ByteArray(text)", false},
        {"a geometry for a text", "lastSearchQuery=@Rect(1 2 3 4)", false},
        {"a text beginning with @", "lastSearchQuery=@@Variant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)", true},
        {"a text without the closing bracket", "lastSearchQuery=@Variant(\\0\\0\\0\\t\\x7f\\xff\\xff", true},
        {"texts in a list", "recentMaps=/a.map, \"/b, c.map\"", true},
        {"a list element claiming 2^31 texts", "recentMaps=/a.map, @Variant(\\0\\0\\0\\v\\x7f\\xff\\xff\\xff)", false},
        {"the window geometry", "windowState=@ByteArray(\\x1\\xd9\\xd0\\xcb\\0\\x3)", true},
        {"a serialised byte array for it", "windowState=@Variant(\\0\\0\\0\\f\\0\\0\\0\\x2\\x1\\x2)", true},
        {"a serialised list for it", "windowState=@Variant(\\0\\0\\0\\t\\0\\0\\0\\0)", false},
        {"a geometry under another key", "other=@Rect(1 2 3 4)", true},
        {"a list of one int under another key", "other=@Variant(\\0\\0\\0\\t\\0\\0\\0\\x1\\0\\0\\0\\x2\\0\\0\\0\\a)", true},
        {"a map claiming 2^30 pairs", "other=@Variant(\\0\\0\\0\\b@\\0\\0\\0)", false},
        {"a text longer than the file", "other=@Variant(\\0\\0\\0\\n\\x7f\\xff\\xff\\xfe)", false},
        {"bytes longer than the file", "other=@Variant(\\0\\0\\0\\f\\x7f\\xff\\xff\\xff)", false},
        {"Qt 5 strings claiming 2^31 texts", "other=@DateTime(\\0\\0\\0\\v\\0\\x7f\\xff\\xff\\xff)", false},
        {"a picture", "other=@Variant(\\0\\0\\0\\x46\\0\\0\\0\\0)", false},
        {"a type named in the stream", "other=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x4QPen\\0)", false},
        {"lists nested 16 deep", nested(15), true},
        {"lists nested 100000 deep", nested(100000), false},
        {"no value at all", "other", true},
    };
}

// The key-to-kind table given to cleaned(). Keys that are not listed here, such as "other",
// "first", "last" and "deep", lose only values that must not be parsed at all. Listed keys also
// lose values of the wrong kind, such as bytes or a geometry given for a number or a text.
SettingsFileCheck::KeyKinds kinds()
{
    return {{"trackWidth", ValueKind::Number},
            {"mapZoom", ValueKind::Number},
            {"lastSearchQuery", ValueKind::Text},
            {"recentMaps", ValueKind::TextList},
            {"windowState", ValueKind::Bytes}};
}

TEST(SettingsFileCheck, TakesOutExactlyTheValuesQSettingsMustNotParse)
{
    for (const ValueCase& c : valueCases()) {
        SCOPED_TRACE(c.what);
        // Only the keyless nested() cases start with "@Variant("; they go under "deep", which
        // kinds() does not list.
        QByteArray line = c.line;
        if (line.startsWith("@Variant(")) {
            line.prepend("deep=");
        }
        // "first" and "last" surround the line, so the test also sees that the neighbouring lines
        // survive unchanged.
        const QByteArray contents = "[General]\nfirst=1\n" + line + "\nlast=2\n";
        QStringList dropped;
        // dropped gets the names of the keys that were taken out; it must be empty exactly when
        // the case is kept.
        const QByteArray cleaned = SettingsFileCheck::cleaned(contents, kinds(), dropped);
        EXPECT_EQ(dropped.isEmpty(), c.kept) << dropped.join(", ").toStdString();
        // When the line is taken out, only its text goes and its line break stays, which leaves an
        // empty line between "first" and "last".
        EXPECT_EQ(cleaned, c.kept ? contents : QByteArray("[General]\nfirst=1\n\nlast=2\n"));
    }
}

// Lines, sections, quotes, escapes and lists: every key and value the check reads is
// the key and value QSettings reads.
TEST(SettingsFileCheck, ReadsTheFileAsQSettingsDoes)
{
    // The files cover spaces around keys and values, quoted commas, hex and octal escapes, a
    // continued line, ";" comments, percent-encoded section and key names, "%General", a key with
    // a backslash, a quote that runs over lines, an unclosed section, a UTF-8 byte order mark,
    // bytes that are not valid UTF-8, and files that end inside an escape or an open quote.
    const QByteArray files[] = {
        "a=1\nb = two words  \nc=\"quoted, with comma\"  \nd=x, y ,z\n",
        "[General]\ne=tab\\there\\x41\\101 end\\\nf=continued\n; comment=no\ng=h ; trailing comment\n",
        "[Group%20One]\nkey%U00e9=\\xe9\\x20ac\n[%General]\nk=v\n[general]\nsub\\key=1\n",
        "[s]\nq=\"line one\nline two\"\nr=\"a\"b\"c\"\nt=\\\n  u=v\n[unclosed\nw=1\n",
        "\xEF\xBB\xBF" "first=\xC3\xA9t\xC3\xA9\n[x]\nc=\xC3\xA9\n",
        "\xEF\xBB\xBF[x]\ny=1\n",
        "x=@@at, plain\ny=\\x\nz=\\\n",
        "k=\"open quote\n[s]\nj=1\n",
        "\xff\xfe\xc3(=\xff\xfe\ngr\xfc\xdf=\xe9t\xe9\n",
    };
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    int index = 0;
    for (const QByteArray& contents : files) {
        SCOPED_TRACE(contents.toStdString());
        // Each contents gets its own file name, f0.conf, f1.conf and so on, so no two cases share
        // a path.
        const QString path = folder.filePath(QStringLiteral("f%1.conf").arg(index++));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
        file.close();
        int compared = 0;
        // The check reads the bytes and QSettings reads the path. An empty result means they
        // agree. compared counts the entries that were compared, so the next line rules out an
        // agreement reached by comparing nothing.
        const QString disagreement = AppTest::SettingsFileAgreement::compare(contents, path, compared);
        EXPECT_TRUE(disagreement.isEmpty()) << disagreement.toStdString();
        EXPECT_GT(compared, 0);
    }
}

class DamagedSettingsLoad : public ::testing::Test {
protected:
    // Takes away the message handler, drops the settings singleton, and clears and seeds the store
    // again, so the damaged file written by a test reaches no later test.
    void TearDown() override
    {
        qInstallMessageHandler(nullptr);
        CGlobalSettings::destroyInstance();
        GuiTestEnvironment::clearSettingsStore();
        GuiTestEnvironment::seedSettings(GuiTestEnvironment::closedServerBase());
    }

    // Installing a handler replaces the default output, so only warnings are recorded and every
    // other message is dropped.
    static void collect(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        if (type == QtWarningMsg) {
            warnings() << message;
        }
    }
    // A function-local static, so that collect, a plain function pointer with no captures, can
    // reach the list.
    static QStringList& warnings()
    {
        static QStringList list;
        return list;
    }
};

// Two lines stopped every start: a list that claims 2^31 entries made QSettings ask for
// 2^64 - 1 bytes at the first read of any key.
TEST_F(DamagedSettingsLoad, UsesTheDefaultForTheDamagedValueAndKeepsTheRest)
{
    // The file QSettings uses for the program's organisation and application names, which is the
    // file the program reads when it starts.
    const QString path = QSettings{QString::fromLatin1(CGlobalSettings::ORGANIZATION_NAME),
                                   QString::fromLatin1(CGlobalSettings::APPLICATION_NAME)}
                             .fileName();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The trackWidth line is the damaged value; lastSearchQuery is a plain text that has to
    // survive.
    file.write("[General]\ntrackWidth=@Variant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)\nlastSearchQuery=Vaduz\n");
    file.close();

    warnings().clear();
    // The handler is installed only around the reload, so only warnings from the load are counted.
    qInstallMessageHandler(&DamagedSettingsLoad::collect);
    GuiTestEnvironment::restartSettings();
    qInstallMessageHandler(nullptr);

    const CGlobalSettings* settings = CGlobalSettings::getInstance();
    // 4.0 is what the program loads for trackWidth once the damaged value has been dropped.
    EXPECT_FLOAT_EQ(settings->trackWidth, 4.0f);
    EXPECT_EQ(settings->lastSearchQuery, QStringLiteral("Vaduz"));
    // Exactly one warning containing "damaged", and it names trackWidth: one report for the one
    // dropped key.
    ASSERT_EQ(warnings().filter(QStringLiteral("damaged")).size(), 1) << warnings().join('\n').toStdString();
    EXPECT_TRUE(warnings().filter(QStringLiteral("damaged")).first().contains(QStringLiteral("trackWidth")));

    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Loading rewrote the file: the damaged line's text is gone, its line break is kept, and the
    // other line is unchanged.
    EXPECT_EQ(file.readAll(), QByteArray("[General]\n\nlastSearchQuery=Vaduz\n"));
}

} // namespace
