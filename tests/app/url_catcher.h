#pragma once

// Records the addresses the program hands to the desktop (QDesktopServices::setUrlHandler), in
// place of the default program or browser.

#include <QList>
#include <QObject>
#include <QUrl>

namespace qv::test {

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

} // namespace qv::test
