#pragma once

#include "KestrinKit/KestrinChangelog/ChangelogRelease.h"

#include <QList>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace kestrin {

class OfflineTextBrowser;

// The content of the What's New window: the heading, the releases with their sections and
// items (inline Markdown) in a scrolling browser, and the "Got It" button.
class WhatsNewView : public QWidget {
    Q_OBJECT

public:
    WhatsNewView(const QString& title, const QList<ChangelogRelease>& releases, std::function<void()> onClose,
                 QWidget* parent = nullptr);

    // The rich text the browser shows, for the releases in the palette's colours.
    static QString html(const QList<ChangelogRelease>& releases, const QPalette& palette);

    QLabel* heading() const { return m_heading; }
    OfflineTextBrowser* browser() const { return m_browser; }
    QPushButton* closeButton() const { return m_close; }

private:
    QLabel* m_heading;
    OfflineTextBrowser* m_browser;
    QPushButton* m_close;
};

} // namespace kestrin
