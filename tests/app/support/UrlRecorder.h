#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

namespace AppTest {

// Takes the place of the web browser: every web page the program asks the desktop to
// open (QDesktopServices::openUrl with http or https) is only remembered.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    explicit UrlRecorder(QObject* parent = nullptr);
    ~UrlRecorder() override;

    QList<QUrl> urls;

public slots:
    void openUrl(const QUrl& url);
};

} // namespace AppTest
