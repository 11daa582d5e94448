// The real program, started in a home of its own and ended through File > Exit as a
// person ends it: it ends with exit code 0 and nothing for the sanitizers or the C
// library's allocator to report, also after a start on a damaged settings file.
#include "app/CGlobalSettings.h"
#include "app/SettingsFileCheck.h"
#include "app/support/ProgramRun.h"

#include <QDataStream>
#include <QRect>
#include <QSettings>
#include <QVariant>

#include <gtest/gtest.h>

using AppTest::ProgramRun;

namespace {

// Every byte as "\xHH", which no following character can lengthen.
QByteArray escaped(const QByteArray& bytes)
{
    QByteArray text;
    for (const char byte : bytes) {
        text += "\\x" + QByteArray::number(static_cast<unsigned char>(byte), 16);
    }
    return text;
}

// A geometry as QWidget::saveGeometry writes it, with sizes no screen has.
QByteArray absurdGeometry()
{
    QByteArray blob;
    QDataStream stream(&blob, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_4_0);
    const QRect huge(QPoint(-2000000000, -2000000000), QPoint(2000000000, 2000000000));
    stream << quint32(0x1D9D0CB) << quint16(3) << quint16(0) << huge << huge << qint32(99) << quint8(0) << quint8(0)
           << qint32(100000) << huge;
    return "windowState=@ByteArray(" + escaped(blob) + ")\n";
}

QByteArray deeplyNestedList()
{
    QByteArray value = "nested=@Variant(";
    for (int i = 0; i < 100000; ++i) {
        value += "\\0\\0\\0\\t\\0\\0\\0\\x1";
    }
    return value + "\\0\\0\\0\\x2\\0\\0\\0\\x1)\n";
}

QByteArray randomBytes()
{
    QByteArray bytes;
    uint32_t state = 12345;
    for (int i = 0; i < 4096; ++i) {
        state = state * 1103515245u + 12345u;
        bytes += static_cast<char>(state >> 24);
    }
    return bytes;
}

TEST(ProgramRun, EndsThroughFileExitWithoutAFault)
{
    for (const QString& program : ProgramRun::programs()) {
        SCOPED_TRACE(program.toStdString());
        ProgramRun run;
        ASSERT_TRUE(run.isValid());
        ASSERT_TRUE(run.writeSettings());
        const ProgramRun::Result result = run.run(program);
        EXPECT_TRUE(result.endedCleanly()) << result.describe().toStdString();
        EXPECT_TRUE(result.errors.contains(QLatin1String("window shown: Tesselin Map Viewer")));
        // The window saved the settings as it closed.
        EXPECT_TRUE(run.readSettings().contains("windowState=@ByteArray("));
    }
}

struct DamagedFile {
    const char* name;
    QByteArray tail;
    // The key whose value is taken out, and the value saved at the end of the run (none
    // when the run decides it).
    const char* droppedKey;
    QVariant savedValue;
};

class DamagedSettingsRun : public ::testing::TestWithParam<DamagedFile> {};

// Each file ends with its damage, in the [General] section.
TEST_P(DamagedSettingsRun, StartsToAWindowAndSavesAFileThatNeedsNoRepair)
{
    const DamagedFile& c = GetParam();
    ProgramRun run;
    ASSERT_TRUE(run.isValid());
    ASSERT_TRUE(run.writeSettings(c.tail));
    const ProgramRun::Result result = run.run(ProgramRun::programs().first());
    EXPECT_TRUE(result.endedCleanly()) << result.describe().toStdString();
    if (c.droppedKey) {
        EXPECT_TRUE(result.errors.contains(QStringLiteral("damaged values of %1").arg(QLatin1String(c.droppedKey))))
            << result.describe().toStdString();
    }

    const QByteArray saved = run.readSettings();
    QStringList dropped;
    SettingsFileCheck::cleaned(saved, CGlobalSettings::storedKinds(), dropped);
    EXPECT_TRUE(dropped.isEmpty()) << dropped.join(", ").toStdString();
    EXPECT_TRUE(saved.contains("windowState=@ByteArray("));
    if (c.droppedKey && c.savedValue.isValid()) {
        const QSettings reread(run.settingsFile(), QSettings::IniFormat);
        EXPECT_EQ(reread.value(QLatin1String(c.droppedKey)).toString(), c.savedValue.toString());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedSettingsRun,
    ::testing::Values(
        DamagedFile{"ListClaiming2To31Entries", "trackWidth=@Variant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)", "trackWidth", 4.0},
        DamagedFile{"SameUnderAKeyOfNoOne", "elsewhere=@Variant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)\n", "elsewhere",
                    QVariant()},
        DamagedFile{"SameInTheEngineSection", "[mapsettings]\nmapScaleFactor=@Variant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)\n",
                    "mapsettings/mapScaleFactor", 1.0},
        DamagedFile{"ListElementClaiming2To31Texts", "recentMaps=/a.map, @Variant(\\0\\0\\0\\v\\x7f\\xff\\xff\\xff)\n",
                    "recentMaps", QVariant()},
        DamagedFile{"Qt5StreamClaiming2To31Texts", "lastSearchQuery=@DateTime(\\0\\0\\0\\v\\0\\x7f\\xff\\xff\\xff)\n",
                    "lastSearchQuery", QString()},
        DamagedFile{"FloatCutShort", "trackWidth=@Variant(\\0\\0\\0\\x87@\\x80)", "trackWidth", 4.0},
        DamagedFile{"VariantCutOffAtTheEndOfTheFile", "trackWidth=@Variant(\\0\\0\\0\\x87", nullptr, QVariant()},
        DamagedFile{"BytesWhereANumberIsStored", "mapZoom=@ByteArray(\\xff\\xff)\n", "mapZoom", QVariant()},
        DamagedFile{"ListWhereTheGeometryIsStored", "windowState=@Variant(\\0\\0\\0\\t\\0\\0\\0\\0)\n", "windowState",
                    QVariant()},
        DamagedFile{"HugeNumbers",
                    "trackWidth=1e300\nmapZoom=99999999999999999999\nlastMapType=2147483647\npositionIsDefined=true\n"
                    "mapLatitude=1e308\nmapLongitude=-1e308\ntrackColor=99999999999999999999\n"
                    "routing_cyclingFactor=@Variant(\\0\\0\\0\\x87\\x7f\\x80\\0\\0)\n"
                    "[mapsettings]\nmapScaleFactor=1e38\n",
                    nullptr, QVariant()},
        DamagedFile{"AbsurdWindowGeometry", absurdGeometry(), nullptr, QVariant()},
        DamagedFile{"KeysAndValuesThatAreNotUtf8", "\xff\xfe\xc3(=\xff\xfe\ngr\xfc\xdf=\xe9t\xe9\n%U00e9=\x80\x81\n",
                    nullptr, QVariant()},
        DamagedFile{"ListsNested100000Deep", deeplyNestedList(), "nested", QVariant()},
        DamagedFile{"RandomBytes", randomBytes(), nullptr, QVariant()}),
    [](const ::testing::TestParamInfo<DamagedFile>& testInfo) { return std::string(testInfo.param.name); });

} // namespace
