/*
 * Registers itself as the desktop's http and https handler for its lifetime and appends each URL
 * it is asked to open to `urls`.
 */
#include "app/support/UrlRecorder.h"

#include <QDesktopServices>

namespace AppTest {

UrlRecorder::UrlRecorder(QObject* parent) : QObject(parent)
{
    QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "openUrl");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "openUrl");
}

UrlRecorder::~UrlRecorder()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

void UrlRecorder::openUrl(const QUrl& url)
{
    urls.append(url);
}

} // namespace AppTest
