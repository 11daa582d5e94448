#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace AppTest {

// Starts the real program as a process of its own, in a temporary home with its own
// settings, and lets it end as a person ends it: tesselin_exit_driver, loaded into it,
// chooses File > Exit once the main window shows. The program's settings keep it off
// the network (services and online map on a closed local port, no update check).
class ProgramRun {
public:
    struct Result {
        // Ended by itself before the deadline.
        bool finished = false;
        bool crashed = false;
        int exitCode = -1;
        QString output;
        QString errors;

        // The driver saw the main window.
        bool windowShown() const;
        // AddressSanitizer, LeakSanitizer or UBSan reported something.
        bool sanitizerReport() const;
        // Exited with 0 on its own after showing its window, and nothing was reported.
        bool endedCleanly() const;
        QString describe() const;
    };

    ProgramRun();

    bool isValid() const { return m_home.isValid(); }
    // The program's settings file in this home.
    QString settingsFile() const;
    // Writes the settings file: the keys that keep the program off the network, then,
    // at the very end of the file and in its [General] section, `tail` as it is.
    bool writeSettings(const QByteArray& tail = QByteArray()) const;
    QByteArray readSettings() const;

    // Runs the program until it ends or the deadline (a failure bound) passes.
    Result run(const QString& program, int deadlineMs = 120000) const;

    // The programs a test starts: the program as built, and, where it is built with
    // another allocator than the C library's, the same program with the C library's,
    // which stops at a memory fault that the other lets pass.
    static QStringList programs();

private:
    QTemporaryDir m_home;
};

} // namespace AppTest
