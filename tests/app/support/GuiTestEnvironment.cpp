/*
 * Isolates a GUI test process: prepareProcess points HOME and the XDG folders at a fresh temporary
 * tree, picks the platform when none is set, and picks a decimal-comma locale, so it must run
 * before the application object is created for the platform choice to count. prepareApplication
 * then seeds the settings store, installs a FakeModalDialogs in the seam, creates a UrlRecorder,
 * and adds a listener that clears both before every test. finishProcess takes the fake out of the
 * seam and drops the recorder; the accessors dereference these file-level pointers without checks,
 * so they are only usable between prepareApplication and finishProcess.
 */
#include "app/support/GuiTestEnvironment.h"

#include "app/CGlobalSettings.h"
#include "app/SettingsKeys.h"
#include "app/support/FakeModalDialogs.h"
#include "app/support/UrlRecorder.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace AppTest {

namespace {

// Set once by prepareProcess and never changed afterwards.
std::string s_root;
FakeModalDialogs* s_dialogs = nullptr; // owned by the ModalDialogs seam
std::unique_ptr<UrlRecorder> s_urls;

void makeDirectory(const std::string& path)
{
    // The result is ignored; each directory is made readable only by the test user.
    mkdir(path.c_str(), 0700);
}

void setVariable(const char* name, const std::string& value)
{
    setenv(name, value.c_str(), 1);
}

// A locale that writes "1,5": numbers the program writes or reads must not follow it.
void chooseDecimalCommaLocale()
{
    // The first locale the system accepts wins, and LC_ALL is also exported so later reads of the
    // environment agree with the process locale.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8"}) {
        if (std::setlocale(LC_ALL, name)) {
            setVariable("LC_ALL", name);
            return;
        }
    }
    std::fprintf(stderr, "No decimal-comma locale installed; the GUI tests run in the C locale\n");
    std::setlocale(LC_ALL, "C");
}

class ResetBeforeEachTest : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& /*info*/) override { GuiTestEnvironment::resetRecorders(); }
};

} // namespace

void GuiTestEnvironment::prepareProcess()
{
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset; mkdtemp replaces the XXXXXX in place, so afterwards pattern
    // holds the created folder.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tesselin-gui-test-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    s_root = pattern;
    for (const char* sub : {"/home", "/config", "/cache", "/data", "/runtime"}) {
        makeDirectory(s_root + sub);
    }
    // QSettings on Linux stores under XDG_CONFIG_HOME, so every settings write in the tests lands
    // inside the temporary tree.
    setVariable("HOME", s_root + "/home");
    setVariable("XDG_CONFIG_HOME", s_root + "/config");
    setVariable("XDG_CACHE_HOME", s_root + "/cache");
    setVariable("XDG_DATA_HOME", s_root + "/data");
    setVariable("XDG_RUNTIME_DIR", s_root + "/runtime");
    // A platform chosen by the caller, such as xcb for the screenshots, is kept.
    if (!std::getenv("QT_QPA_PLATFORM")) {
        setVariable("QT_QPA_PLATFORM", "offscreen");
    }
    chooseDecimalCommaLocale();
}

void GuiTestEnvironment::prepareApplication()
{
    CGlobalSettings::setApplicationDirOverride(applicationDir());
    seedSettings(closedServerBase());

    auto dialogs = std::make_unique<FakeModalDialogs>();
    // The raw pointer is taken before ownership moves into the seam.
    s_dialogs = dialogs.get();
    ModalDialogs::install(std::move(dialogs));
    s_urls = std::make_unique<UrlRecorder>();

    ::testing::UnitTest::GetInstance()->listeners().Append(new ResetBeforeEachTest);
}

void GuiTestEnvironment::finishProcess()
{
    // Settings are destroyed while the seam still holds the fake.
    CGlobalSettings::destroyInstance();
    ModalDialogs::install(nullptr);
    s_dialogs = nullptr;
    s_urls.reset();
}

QString GuiTestEnvironment::temporaryRoot()
{
    return QString::fromStdString(s_root);
}

QString GuiTestEnvironment::applicationDir()
{
#ifdef TESSELIN_FONTS_DIR
    QString fonts = QStringLiteral(TESSELIN_FONTS_DIR);
    // Trailing slashes are removed first, because QFileInfo would otherwise treat the fonts folder
    // as the parent; for example "/x/share/fonts/" becomes "/x/share/fonts" and then gives
    // "/x/share".
    while (fonts.endsWith(QLatin1Char('/'))) {
        fonts.chop(1);
    }
    return QFileInfo(fonts).absolutePath();
#else
    return QCoreApplication::applicationDirPath();
#endif
}

void GuiTestEnvironment::seedSettings(const QString& serverBase)
{
    QSettings settings{QString::fromLatin1(CGlobalSettings::ORGANIZATION_NAME),
                       QString::fromLatin1(CGlobalSettings::APPLICATION_NAME)};
    // The tile URL is the server base plus a zoom/x/y pattern, so map downloads also go to that
    // server.
    settings.setValue(SettingsKeys::lastOnlineMapUrl.key(), serverBase + QStringLiteral("/%z/%x/%y.png"));
    settings.setValue(SettingsKeys::checkForUpdatesOnStart.key(), false);
    for (const SettingsKeys::Name& service : {SettingsKeys::placeSearchUrl, SettingsKeys::elevationUrl,
                                              SettingsKeys::directionsUrl, SettingsKeys::updateSiteUrl,
                                              SettingsKeys::webMapUrl}) {
        settings.setValue(service.key(), serverBase);
    }
    settings.sync();
}

QString GuiTestEnvironment::closedServerBase()
{
    // All seeded service URLs point at this loopback address and port.
    return QStringLiteral("http://127.0.0.1:1");
}

void GuiTestEnvironment::restartSettings()
{
    // The singleton is dropped and rebuilt so it reads the settings store again.
    CGlobalSettings::destroyInstance();
    CGlobalSettings::getInstance();
}

void GuiTestEnvironment::clearSettingsStore()
{
    QSettings settings{QString::fromLatin1(CGlobalSettings::ORGANIZATION_NAME),
                       QString::fromLatin1(CGlobalSettings::APPLICATION_NAME)};
    settings.clear();
    settings.sync();
}

int GuiTestEnvironment::waitMs()
{
    // An unset, non-numeric, zero or negative value falls back to 30000 ms.
    const int configured = qEnvironmentVariableIntValue("TESSELIN_GUI_TEST_WAIT_MS");
    return configured > 0 ? configured : 30000;
}

FakeModalDialogs& GuiTestEnvironment::dialogs()
{
    return *s_dialogs;
}

UrlRecorder& GuiTestEnvironment::urls()
{
    return *s_urls;
}

void GuiTestEnvironment::resetRecorders()
{
    // Both recorders are checked because the listener can run when either one is absent.
    if (s_dialogs) {
        s_dialogs->reset();
    }
    if (s_urls) {
        s_urls->urls.clear();
    }
}

} // namespace AppTest
