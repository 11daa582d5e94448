/*
 * Checks that SettingsFileCheck and QSettings read one settings file alike. SettingsFileCheck
 * parses the bytes it is given, while QSettings opens the file at `path` as INI. Then each value
 * is compared under the same key, with the same type, list or single text. Last, the two sets of
 * keys are compared. The result is the text of the first disagreement found, or an empty text when
 * all agree.
 */
#include "app/support/SettingsFileAgreement.h"

#include "app/SettingsFileCheck.h"

#include <QHash>
#include <QSet>
#include <QSettings>
#include <QStringList>
#include <QVariant>

namespace AppTest {

namespace {

// True for a key such as "a/b"; false for "", "/a", "a/" and "a//b".
bool lookupKey(const QString& key)
{
    return !key.isEmpty() && !key.startsWith(QLatin1Char('/')) && !key.endsWith(QLatin1Char('/'))
        && !key.contains(QLatin1String("//"));
}

// Joins the values between brackets with "|": {"x", "y"} gives "[x|y]", and an empty list gives
// "[]".
QString shown(const QStringList& values)
{
    return QLatin1Char('[') + values.join(QLatin1String("|")) + QLatin1Char(']');
}

} // namespace

QString SettingsFileAgreement::compare(const QByteArray& contents, const QString& path, int& compared)
{
    // Reset first, so that on an early return `compared` counts only the values that agreed before
    // the disagreement.
    compared = 0;
    // Each key's number of entries, so that a key standing twice can be left out of the value
    // comparison below.
    QHash<QString, int> counts;
    const auto entries = SettingsFileCheck::readEntries(contents);
    for (const SettingsFileCheck::Entry& entry : entries) {
        ++counts[entry.key];
    }
    QSettings settings(path, QSettings::IniFormat);
    // Parses every section: a lookup of "a/b" alone skips a root section holding "a\b".
    const QStringList allKeys = settings.allKeys();
    QSet<QString> ours;
    for (const SettingsFileCheck::Entry& entry : entries) {
        if (!lookupKey(entry.key)) {
            continue;
        }
        // Added before the duplicate and serialised skips, so that those keys still take part in
        // the comparison of key sets.
        ours.insert(entry.key);
        if (counts.value(entry.key) > 1) {
            continue;
        }
        if (!settings.contains(entry.key)) {
            return QStringLiteral("QSettings has no key \"%1\"").arg(entry.key);
        }
        bool serialised = false;
        for (const QString& element : entry.values) {
            // A leading single "@" marks a serialised QSettings value. A leading "@@" is an
            // escaped literal "@" and counts as plain text.
            serialised = serialised || (element.startsWith(QLatin1Char('@')) && !element.startsWith(QLatin1String("@@")));
        }
        if (serialised) {
            continue;
        }
        const QVariant value = settings.value(entry.key);
        QStringList expected = entry.values;
        // QSettings returns "@@home" as "@home", so one "@" is removed from each escaped element
        // before the comparison.
        for (QString& element : expected) {
            if (element.startsWith(QLatin1String("@@"))) {
                element.remove(0, 1);
            }
        }
        // The type must match as well as the text. An entry read as a list agrees only with a
        // QVariant StringList. A single entry with values {"5"} agrees only with the QVariant
        // String "5".
        const bool agrees = entry.isList ? value.type() == QVariant::StringList && value.toStringList() == expected
                                         : value.type() == QVariant::String && value.toString() == expected.first();
        if (!agrees) {
            return QStringLiteral("key \"%1\": read %2%3, QSettings %4")
                .arg(entry.key, entry.isList ? QStringLiteral("list ") : QString(), shown(expected),
                     shown(value.toStringList()));
        }
        ++compared;
    }
    // QSettings' keys are filtered by the same rule, so both sets hold only keys that can be
    // looked up as written.
    QSet<QString> theirs;
    for (const QString& key : allKeys) {
        if (lookupKey(key)) {
            theirs.insert(key);
        }
    }
    // The message names the keys that only one side found, each side in its own brackets.
    if (theirs != ours) {
        return QStringLiteral("keys differ: only read here %1, only by QSettings %2")
            .arg(shown(QStringList((ours - theirs).values())), shown(QStringList((theirs - ours).values())));
    }
    return QString();
}

} // namespace AppTest
