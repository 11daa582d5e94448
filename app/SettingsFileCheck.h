#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

// Reads the settings file before QSettings does and takes out the values that QSettings
// must not see. At the first read of a key QSettings turns every value of the file's
// section into a QVariant and trusts the counts inside serialised values ("@Variant(...)"):
// one damaged value, such as a list that claims 2^31 entries, would stop every start.
//
// A value is taken out when
// - it is serialised ("@Variant(", "@DateTime(", "@ByteArray(", ...) as another type than
//   the program stores under its key (a number, a text, a list of texts or bytes), or
// - it is a serialised value whose type this check cannot follow, that nests too deep,
//   or that has a count or length beyond the bytes that follow it.
// The file is read the way QSettings reads its INI files (lines, sections, quotes,
// escapes, a UTF-8 byte order mark), so that both see the same values.
class SettingsFileCheck {
public:
    // What the program stores under one of its keys.
    enum class ValueKind { Number, Text, TextList, Bytes };
    // The program's keys ("section/key" outside [General]) and what it stores there.
    using KeyKinds = QHash<QString, ValueKind>;

    // One "key=value" line as QSettings reads it.
    struct Entry {
        QString key;
        // The value, or the elements of a list value.
        QStringList values;
        bool isList = false;
        // The line's bytes in the file.
        int begin = 0;
        int end = 0;
    };

    static QVector<Entry> readEntries(const QByteArray& contents);

    // Whether QSettings may turn the entry into a QVariant, for a key the program stores
    // as `kind` or, with no kind, for any other key.
    static bool acceptable(const Entry& entry, const ValueKind* kind);

    // The contents without the lines of the values taken out, whose keys are added to
    // `droppedKeys`.
    static QByteArray cleaned(const QByteArray& contents, const KeyKinds& kinds, QStringList& droppedKeys);

    // Takes such values out of the file, which is replaced whole, with one warning naming
    // their keys. False only when the file holds such values and cannot be rewritten.
    static bool cleanFile(const QString& path, const KeyKinds& kinds);
};
