#pragma once

#include <QString>

namespace AppTest {

class FakeModalDialogs;
class UrlRecorder;

// The process set-up of the GUI tests. Their main (GuiTestMain.cpp) gives each test
// process its own temporary HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME and XDG_DATA_HOME
// before Qt starts, so tests running in parallel never share a settings store, and
// selects a decimal-comma locale. Then it creates the offscreen QApplication, points
// the program's directory at the build tree's fonts/ and osmarender/, seeds the
// settings so that nothing reaches a public server, and installs the fake dialogs and
// the URL recorder. Both are reset before every test.
class GuiTestEnvironment {
public:
    // Run by main, in this order.
    static void prepareProcess();
    static void prepareApplication();
    static void finishProcess();

    // The root of this process's temporary home.
    static QString temporaryRoot();
    // The build tree's folder holding fonts/ and osmarender/.
    static QString applicationDir();

    // Writes the service addresses and the online map at serverBase (scheme, host and
    // port, e.g. "http://127.0.0.1:8080") and turns the start-up update check off.
    // Takes effect at the next restartSettings.
    static void seedSettings(const QString& serverBase);
    // An address on this machine where nothing listens: requests fail at once.
    static QString closedServerBase();
    // Ends the settings object and the engine settings and loads both from the store.
    static void restartSettings();
    // Removes every key from this process's store.
    static void clearSettingsStore();

    // How long a test waits for the engine threads or the event loop before it fails:
    // TESSELIN_GUI_TEST_WAIT_MS, else 30 s (loaded sanitizer runs on two cores are slow).
    static int waitMs();

    static FakeModalDialogs& dialogs();
    static UrlRecorder& urls();
    // Resets the fake dialogs and the recorded URLs.
    static void resetRecorders();
};

} // namespace AppTest
