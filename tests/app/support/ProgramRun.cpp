/*
 * Runs the built program as a child process in its own temporary home and judges how it ended. The
 * constructor makes the home's folders, writeSettings fills its settings file, and run points HOME
 * and the XDG folders there, selects the offscreen platform and preloads the exit driver. Exit
 * status and both streams go into a Result, whose checks read the error stream.
 */
#include "app/support/ProgramRun.h"

#include "app/CGlobalSettings.h"
#include "app/support/GuiTestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

namespace AppTest {

namespace {

// Text found in the error stream when the driver saw the window.
const char* const DRIVER_MARK = "tesselin-exit-driver: window shown: ";

QString preloadList()
{
    QStringList libraries;
#ifdef TESSELIN_SANITIZER_RUNTIME
    // The sanitizer runtime must be the first library the program loads.
    libraries << QStringLiteral(TESSELIN_SANITIZER_RUNTIME);
#endif
    libraries << QStringLiteral(TESSELIN_EXIT_DRIVER);
    // LD_PRELOAD takes a space-separated list and loads it in that order.
    return libraries.join(QLatin1Char(' '));
}

} // namespace

bool ProgramRun::Result::windowShown() const
{
    return errors.contains(QLatin1String(DRIVER_MARK));
}

bool ProgramRun::Result::sanitizerReport() const
{
    return errors.contains(QLatin1String("ERROR: AddressSanitizer")) || errors.contains(QLatin1String("ERROR: LeakSanitizer"))
        || errors.contains(QLatin1String("runtime error:"));
}

bool ProgramRun::Result::endedCleanly() const
{
    // A run killed at the deadline has finished false and fails even with exit code 0.
    return finished && !crashed && exitCode == 0 && windowShown() && !sanitizerReport();
}

QString ProgramRun::Result::describe() const
{
    // Only the last 20000 characters of the error stream, to keep the message bounded.
    return QStringLiteral("finished %1, crashed %2, exit code %3\n--- error stream:\n%4")
        .arg(finished)
        .arg(crashed)
        .arg(exitCode)
        .arg(errors.right(20000));
}

ProgramRun::ProgramRun()
{
    // Without a temporary folder the object stays invalid and makes no folders.
    if (!m_home.isValid()) {
        return;
    }
    for (const char* sub : {"home", "config", "cache", "data", "runtime"}) {
        QDir(m_home.path()).mkpath(QLatin1String(sub));
    }
    // XDG_RUNTIME_DIR must belong to the user with mode 0700 under the XDG base directory rules.
    QFile::setPermissions(m_home.filePath(QStringLiteral("runtime")), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                          | QFileDevice::ExeOwner);
}

QString ProgramRun::settingsFile() const
{
    // Where QSettings puts an organisation/application store on Unix:
    // XDG_CONFIG_HOME/org/app.conf, with XDG_CONFIG_HOME set to config/ by run.
    return m_home.filePath(QStringLiteral("config/%1/%2.conf")
                               .arg(QLatin1String(CGlobalSettings::ORGANIZATION_NAME),
                                    QLatin1String(CGlobalSettings::APPLICATION_NAME)));
}

bool ProgramRun::writeSettings(const QByteArray& tail) const
{
    const QByteArray closed = GuiTestEnvironment::closedServerBase().toUtf8();
    QByteArray text = "[services]\n";
    for (const char* key : {"placeSearchUrl", "elevationUrl", "directionsUrl", "updateSiteUrl", "webMapUrl"}) {
        text += QByteArray(key) + '=' + closed + '\n';
    }
    text += "\n[General]\ncheckForUpdatesOnStart=false\nlastOnlineMapUrl=" + closed + "/%z/%x/%y.png\n";
    // The tail follows the [General] lines, so its keys land in that section unless it opens
    // another.
    text += tail;
    QDir().mkpath(QFileInfo(settingsFile()).absolutePath());
    QFile file(settingsFile());
    // True only if the file opened and every byte was written.
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

QByteArray ProgramRun::readSettings() const
{
    QFile file(settingsFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

ProgramRun::Result ProgramRun::run(const QString& program, int deadlineMs) const
{
    // Starts from the test's own environment and overrides only these variables.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), m_home.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("LD_PRELOAD"), preloadList());

    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(m_home.path());
    process.start(program, QStringList());
    Result result;
    // On a failed start the result carries only the error text, with finished false and exitCode
    // -1.
    if (!process.waitForStarted(deadlineMs)) {
        result.errors = QStringLiteral("could not start %1: %2").arg(program, process.errorString());
        return result;
    }
    result.finished = process.waitForFinished(deadlineMs);
    if (!result.finished) {
        // Killed and reaped; exitStatus then reports a crash exit.
        process.kill();
        process.waitForFinished(deadlineMs);
    }
    result.crashed = process.exitStatus() == QProcess::CrashExit;
    result.exitCode = process.exitCode();
    result.output = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.errors = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}

QStringList ProgramRun::programs()
{
    QStringList list{QStringLiteral(TESSELIN_PROGRAM)};
#ifdef TESSELIN_PROGRAM_WITH_SYSTEM_ALLOCATOR
    list << QStringLiteral(TESSELIN_PROGRAM_WITH_SYSTEM_ALLOCATOR);
#endif
    return list;
}

} // namespace AppTest
