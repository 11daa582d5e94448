#pragma once

#include <QByteArray>
#include <QString>

namespace AppTest {

// Whether SettingsFileCheck reads a settings file as QSettings does: the same keys, and
// the same text or list of texts under each. Keys that QSettings cannot look up as they
// stand (empty, or with a leading, trailing or doubled "/"), keys that stand twice and
// serialised values are left out of the comparison. The file must be safe for QSettings
// to parse.
class SettingsFileAgreement {
public:
    // The first disagreement, or an empty text; `compared` receives the number of values
    // compared.
    static QString compare(const QByteArray& contents, const QString& path, int& compared);
};

} // namespace AppTest
