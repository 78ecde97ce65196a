#pragma once

#include <QList>
#include <QObject>
#include <QMenu>
#include <QPointer>

class QAction;

namespace tarnwick {

// The application's part of a Window menu: "Bring All to Front", then one entry per open
// window of ours, listed afresh each time the menu opens; the active one is checked and
// choosing an entry brings its window to the front. Main thread only.
class WindowListMenu : public QObject {
    Q_OBJECT

public:
    // Appends to `menu`; lists nothing more once the menu is gone.
    explicit WindowListMenu(QMenu& menu, QObject* parent = nullptr);

    QAction& bringAllToFront() const { return *m_bringAll; }
    // The window entries as the menu last showed them.
    const QList<QAction*>& entries() const { return m_entries; }

    // Lists the windows open now; the menu does so itself when it opens.
    void refresh();

private:
    QPointer<QMenu> m_menu;
    QAction* m_bringAll;
    QAction* m_separator;
    QList<QAction*> m_entries;
};

} // namespace tarnwick
