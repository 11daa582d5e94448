// The settings dialog: what it shows, what OK stores (and Cancel does not), the colour
// buttons, the scale factor's limits and emptying the tile cache.
#include "app/CGlobalSettings.h"
#include "app/SettingsDialog.h"
#include "app/support/FakeModalDialogs.h"
#include "app/support/GuiTestEnvironment.h"
#include "app/support/ScreenPicture.h"
#include "core/MapSettings.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using AppTest::FakeModalDialogs;
using AppTest::GuiTestEnvironment;

// Tests the modal settings dialog against a store seeded in SetUp and the CGlobalSettings
// singleton, which TearDown destroys after the dialog. store opens the persistent QSettings
// directly, so tests can tell what was written from what the singleton holds; touch makes one-byte
// files for the cache tests. FakeModalDialogs hands out queued answers for colour pickers and
// message boxes and records each one asked, so button presses never block. changeEverything moves
// every control off its stored value, so OK and Cancel can be told apart by what reaches the
// store.
QSettings store()
{
    return QSettings{QString::fromLatin1(CGlobalSettings::ORGANIZATION_NAME),
                     QString::fromLatin1(CGlobalSettings::APPLICATION_NAME)};
}

// Creates the file's folders, then the file with a single byte; it closes when the QFile goes out
// of scope.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

class SettingsDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Order matters: empty the store, seed it with service addresses from closedServerBase,
        // then restart so the singleton reads the seeded store.
        GuiTestEnvironment::clearSettingsStore();
        GuiTestEnvironment::seedSettings(GuiTestEnvironment::closedServerBase());
        GuiTestEnvironment::restartSettings();
    }
    void TearDown() override
    {
        // The dialog is destroyed before the singleton it reads from.
        dialog.reset();
        CGlobalSettings::destroyInstance();
    }

    // Each call builds a fresh dialog and destroys the previous one; a test changes settings
    // before calling it so the dialog shows them.
    void open()
    {
        dialog = std::make_unique<SettingsDialog>();
        buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        ASSERT_NE(buttons, nullptr);
    }
    // Finds a control by object name; EXPECT rather than ASSERT records a missing control and
    // returns null, so the helper can return a value.
    template <typename T> T* child(const char* name) const
    {
        T* found = dialog->findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QCheckBox* box(const char* name) const { return child<QCheckBox>(name); }
    QDoubleSpinBox* spin(const char* name) const { return child<QDoubleSpinBox>(name); }
    QPushButton* button(const char* name) const { return child<QPushButton>(name); }
    // Sends only a mouse press, with no release.
    void press(const char* name) { QTest::mousePress(button(name), Qt::LeftButton); }
    void ok() { buttons->button(QDialogButtonBox::Ok)->click(); }
    void cancel() { buttons->button(QDialogButtonBox::Cancel)->click(); }

    CGlobalSettings* settings() const { return CGlobalSettings::getInstance(); }
    MapCore::MapSettings* engine() const { return CGlobalSettings::engineSettings(); }
    FakeModalDialogs& dialogs() { return GuiTestEnvironment::dialogs(); }

    // Flips every control away from what the store holds.
    void changeEverything()
    {
        for (const char* name : {"cbxRememberPosition", "cbxMetricUnits", "cbxClearCacheOnExit", "cbxUniformFont",
                                 "cbxRememeberLoadedTracks", "cbxCheckForUpdatesOnStart"})
            box(name)->toggle();
        spin("spnMapScaleFactor")->setValue(2.5);
        spin("spnTrackWidth")->setValue(7.25);
        // The two answers are used in order by the two presses below.
        dialogs().colorAnswers = {QColor(10, 20, 30, 128), QColor(200, 100, 50, 255)};
        press("btnTrackColor");
        press("btnSelectedTrackColor");
    }

    std::unique_ptr<SettingsDialog> dialog;
    QDialogButtonBox* buttons = nullptr;
};

TEST_F(SettingsDialogTest, FormHasItsTextsLimitsAndShowsTheStoredValues)
{
    open();
    EXPECT_EQ(dialog->objectName(), QStringLiteral("SettingsDialog"));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Settings"));
    EXPECT_EQ(dialog->size(), QSize(722, 390));
    EXPECT_TRUE(dialog->isModal());
    EXPECT_EQ(button("btnClearMapCache")->text(), QStringLiteral("Clear map cache"));
    EXPECT_GE(button("btnClearMapCache")->minimumWidth(), 120);
    EXPECT_EQ(box("cbxClearCacheOnExit")->text(), QStringLiteral("Clear map cache on exit"));

    QDoubleSpinBox* factor = spin("spnMapScaleFactor");
    EXPECT_DOUBLE_EQ(factor->minimum(), 0.1);
    EXPECT_DOUBLE_EQ(factor->maximum(), 10.0);
    EXPECT_EQ(factor->decimals(), 2);
    EXPECT_DOUBLE_EQ(spin("spnTrackWidth")->maximum(), 99.99);
    EXPECT_EQ(spin("spnTrackWidth")->decimals(), 2);

    // Defaults of an empty store.
    EXPECT_TRUE(box("cbxRememberPosition")->isChecked());
    EXPECT_TRUE(box("cbxMetricUnits")->isChecked());
    EXPECT_FALSE(box("cbxClearCacheOnExit")->isChecked()) << "the cache is persistent by default";
    EXPECT_FALSE(box("cbxUniformFont")->isChecked());
    EXPECT_TRUE(box("cbxRememeberLoadedTracks")->isChecked());
    EXPECT_FALSE(box("cbxCheckForUpdatesOnStart")->isChecked());
    EXPECT_DOUBLE_EQ(factor->value(), 1.0);
    EXPECT_DOUBLE_EQ(spin("spnTrackWidth")->value(), 4.0);
    // buttonColor reads the colour a colour button shows.
    EXPECT_EQ(SettingsDialog::buttonColor(button("btnTrackColor")), QColor(0, 0, 255));
    EXPECT_EQ(SettingsDialog::buttonColor(button("btnSelectedTrackColor")), QColor(255, 0, 0));
}

TEST_F(SettingsDialogTest, OkStoresEveryControlAndTheNextStartReadsIt)
{
    // The running engine's factor, recorded before anything changes.
    const float runningFactor = MapCore::MapSettings::getScaleFactor();
    open();
    changeEverything();
    ok();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_FLOAT_EQ(MapCore::MapSettings::getScaleFactor(), runningFactor) << "the running engine keeps its factor";

    // Reloading from the store stands in for the next start of the program.
    GuiTestEnvironment::restartSettings();
    EXPECT_FALSE(settings()->rememberMapPosition);
    EXPECT_FALSE(engine()->useMetricUnits);
    EXPECT_FALSE(engine()->persistentMapCache) << "cache cleared on exit";
    EXPECT_FALSE(store().value("mapsettings/persistentMapCache").toBool());
    EXPECT_TRUE(engine()->USE_UNIFONT);
    EXPECT_FALSE(settings()->rememberLoadedTracks);
    EXPECT_TRUE(settings()->checkForUpdatesOnStart);
    EXPECT_FLOAT_EQ(MapCore::MapSettings::getScaleFactor(), 2.5f) << "applies at the next start";
    // The alpha of the track colour survives; the selected colour is opaque.
    EXPECT_EQ(settings()->trackColor, QColor(10, 20, 30, 128)) << "alpha kept";
    EXPECT_EQ(settings()->selectedTrackColor, QColor(200, 100, 50));
    EXPECT_FLOAT_EQ(settings()->trackWidth, 7.25f);
}

TEST_F(SettingsDialogTest, CancelStoresNothing)
{
    // A copy of every key and value, to compare after Cancel.
    QSettings before = store();
    const QStringList keys = before.allKeys();
    QMap<QString, QVariant> values;
    for (const QString& key : keys)
        values[key] = before.value(key);
    const QColor trackColour = settings()->trackColor;

    open();
    changeEverything();
    cancel();
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    // After Cancel the singleton and engine settings keep their earlier values.
    EXPECT_EQ(settings()->trackColor, trackColour);
    EXPECT_TRUE(engine()->useMetricUnits);
    EXPECT_TRUE(engine()->persistentMapCache);

    QSettings after = store();
    // No key is added or removed, and the loop below checks every value.
    EXPECT_EQ(after.allKeys(), keys);
    for (const QString& key : keys)
        EXPECT_EQ(after.value(key), values[key]) << key.toStdString();
}

TEST_F(SettingsDialogTest, ColourButtonsAskFromBlackAndKeepTheirColourWhenCancelled)
{
    open();
    QPushButton* track = button("btnTrackColor");
    // The first answer is an invalid QColor, which counts as a cancelled picker.
    dialogs().colorAnswers = {QColor(), QColor(0, 128, 0, 128)};
    press("btnTrackColor");
    EXPECT_EQ(SettingsDialog::buttonColor(track), QColor(0, 0, 255)) << "cancelled picker";
    press("btnSelectedTrackColor");

    const auto asked = dialogs().ofKind(FakeModalDialogs::Kind::Color);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].title, QStringLiteral("Track color"));
    EXPECT_EQ(asked[1].title, QStringLiteral("Selected track color"));
    for (const auto& interaction : asked) {
        // The picker's initial colour is recorded as HexArgb text; both pickers start from black,
        // not from the button's current colour.
        EXPECT_EQ(interaction.text, QColor(Qt::black).name(QColor::HexArgb)) << "starts from black";
        EXPECT_EQ(interaction.parent, dialog.get());
    }

    QPushButton* selected = button("btnSelectedTrackColor");
    EXPECT_EQ(SettingsDialog::buttonColor(selected), QColor(0, 128, 0, 128));
    // The style sheet uses #RRGGBB with no alpha, while the palette keeps the alpha.
    EXPECT_EQ(selected->styleSheet(), QStringLiteral("background-color: #008000"));
    EXPECT_EQ(selected->palette().color(QPalette::Inactive, QPalette::Button), QColor(0, 128, 0, 128));
    // Disabled button text is white.
    EXPECT_EQ(selected->palette().color(QPalette::Disabled, QPalette::ButtonText), QColor(Qt::white));
    EXPECT_TRUE(selected->autoFillBackground());
    EXPECT_EQ(settings()->selectedTrackColor, QColor(255, 0, 0)) << "nothing stored before OK";
}

TEST_F(SettingsDialogTest, ScaleFactorIsShownWithinItsLimitsAndOkStoresThem)
{
    struct Case {
        float stored;
        double shown;
    };
    // 25 is above the maximum and shown as 10, 0.01 is below the minimum and shown as 0.1, and 1.5
    // is shown as stored; OK stores the shown value.
    for (const Case& c : {Case{25.0f, 10.0}, Case{0.01f, 0.1}, Case{1.5f, 1.5}}) {
        settings()->mapScaleFactor = c.stored;
        open();
        EXPECT_DOUBLE_EQ(spin("spnMapScaleFactor")->value(), c.shown) << c.stored;
        ok();
        EXPECT_FLOAT_EQ(store().value("mapsettings/mapScaleFactor").toFloat(), float(c.shown)) << c.stored;
    }
}

TEST_F(SettingsDialogTest, ScaleFactorTheBoxCannotShowExactlyIsKeptUnlessChanged)
{
    // Two decimals show this as 1.33; OK with no change keeps the stored float instead of writing
    // 1.33.
    settings()->mapScaleFactor = 1.33203125f; // a whole number of pixels per tile
    open();
    ok();
    EXPECT_FLOAT_EQ(settings()->mapScaleFactor, 1.33203125f);
}

// Emptying the cache asks first, then deletes only tile files and indexes in the caches'
// own numbered folders, at once and whatever the dialog's answer.
TEST_F(SettingsDialogTest, ClearMapCacheAsksAndDeletesOnlyTheCachesOwnFiles)
{
    // The temporary folder and everything in it is removed when the test ends.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString root = folder.filePath(QStringLiteral("cache")) + QLatin1Char('/');
    const QString outside = folder.filePath(QStringLiteral("outside"));
    // Files the cache owns: tiles and cache.ser in folders named by a number, including a negative
    // one.
    for (const char* name : {"42/1_2_3.tile", "42/cache.ser", "-7/9_9_9.tile"})
        touch(root + QLatin1String(name));
    // Files that must survive: another extension, files at the cache root, a folder whose name is
    // not a number, and a zero-padded number.
    for (const char* name : {"42/notes.txt", "notes.txt", "photos/holiday.tile", "0042/a.tile"})
        touch(root + QLatin1String(name));
    touch(outside + QStringLiteral("/5_5_5.tile"));
    // A folder named by a number that is a link to a folder outside the cache.
    ASSERT_TRUE(QFile::link(outside, root + QStringLiteral("13")));
    settings()->cacheDir = root;

    open();
    dialogs().messageBoxAnswers = {QMessageBox::No};
    // Answering No deletes nothing.
    press("btnClearMapCache");
    const auto asked = dialogs().ofKind(FakeModalDialogs::Kind::MessageBox);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, QStringLiteral("Question"));
    EXPECT_EQ(asked[0].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("42/1_2_3.tile"))) << "No keeps the cache";

    dialogs().messageBoxAnswers = {QMessageBox::Yes};
    press("btnClearMapCache");
    // Deletion happens on the Yes, and Cancel does not undo it; the emptied folder -7 is removed
    // as well.
    cancel();
    for (const char* name : {"42/1_2_3.tile", "42/cache.ser", "-7/9_9_9.tile", "-7"})
        EXPECT_FALSE(QFileInfo::exists(root + QLatin1String(name))) << name;
    for (const char* name : {"42/notes.txt", "notes.txt", "photos/holiday.tile", "0042/a.tile"})
        EXPECT_TRUE(QFile::exists(root + QLatin1String(name))) << name;
    EXPECT_TRUE(QFile::exists(outside + QStringLiteral("/5_5_5.tile"))) << "a linked folder is not followed";
}

TEST_F(SettingsDialogTest, ClearMapCacheRefusesTheHomeFolderAndRelativePaths)
{
    const QString home = QDir::homePath();
    touch(home + QStringLiteral("/42/1_2_3.tile"));
    // The home folder, with and without a trailing slash, and two relative paths; Yes deletes
    // nothing in any of them.
    for (const QString& hostile : {home, home + QStringLiteral("/"), QStringLiteral("42/"), QStringLiteral(".")}) {
        settings()->cacheDir = hostile;
        open();
        dialogs().messageBoxAnswers = {QMessageBox::Yes};
        press("btnClearMapCache");
        EXPECT_TRUE(QFile::exists(home + QStringLiteral("/42/1_2_3.tile"))) << hostile.toStdString();
    }
}

TEST_F(SettingsDialogTest, Screenshot)
{
    // Distinct colours so both colour buttons are visible in the picture.
    settings()->trackColor = QColor(30, 90, 200);
    settings()->selectedTrackColor = QColor(220, 40, 40);
    open();
    dialog->show();
    // The dialog must be on screen before grab, and the short wait lets it finish drawing.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    QTest::qWait(100);
    EXPECT_TRUE(dialog->grab().save(AppTest::ScreenPicture::folder() + "/settings_dialog.png"));
}

} // namespace
