/*
 * Answers each resource request with nothing and hands clicked links to the desktop by scheme.
 */
#include "KestrinKit/KestrinChangelog/OfflineTextBrowser.h"

#include <QDesktopServices>

namespace kestrin {

OfflineTextBrowser::OfflineTextBrowser(QWidget* parent)
    : QTextBrowser(parent)
{
    // With both off, a click does not navigate by itself; anchorClicked is still emitted.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, [](const QUrl& url) {
        const QString scheme = url.scheme();
        if (scheme == u"https" || scheme == u"http" || scheme == u"mailto")
            QDesktopServices::openUrl(url);
    });
}

QVariant OfflineTextBrowser::loadResource(int, const QUrl&)
{
    return {};
}

} // namespace kestrin
