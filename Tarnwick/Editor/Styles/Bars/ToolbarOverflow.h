#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QAction;
class QMenu;
class QToolBar;
class QToolButton;

namespace tarnwick {

// Takes over a toolbar's overflow button: a click opens a menu of the menu forms of the items
// that do not fit, in toolbar order, instead of unfolding their widgets under the toolbar.
// Items without a menu form (spaces) are left out. Lives as the toolbar's child.
class ToolbarOverflow final : public QObject {
    Q_OBJECT

public:
    explicit ToolbarOverflow(QToolBar& toolbar);

    // The items the toolbar hides for want of room that have a menu form.
    QList<QAction*> hiddenItems() const;
    void open();

private:
    QToolBar& m_toolbar;
    QPointer<QToolButton> m_button;
    QMenu* m_menu;
};

} // namespace tarnwick
