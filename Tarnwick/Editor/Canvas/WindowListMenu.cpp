/*
 * Keeps a run of checkable window entries at the end of a menu, rebuilt from scratch on each
 * aboutToShow.
 */
#include "Tarnwick/Editor/Canvas/WindowListMenu.h"

#include "KestrinKit/KestrinSystem/AppWindows.h"
#include "Tarnwick/Editor/Session/EditorText.h"

#include <QAction>
#include <QApplication>
#include <QWidget>

namespace tarnwick {

namespace {

// The title as the window manager shows it: without the modified-state placeholder.
QString listedTitle(const QWidget& window)
{
    QString title = window.windowTitle();
    title.remove(QStringLiteral("[*]"));
    return title;
}

} // namespace

WindowListMenu::WindowListMenu(QMenu& menu, QObject* parent)
    : QObject(parent), m_menu(&menu)
{
    menu.addSeparator();
    m_bringAll = menu.addAction(editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Bring All to Front")));
    connect(m_bringAll, &QAction::triggered, this, [] { kestrin::AppWindows::bringAllToFront(); });
    m_separator = menu.addSeparator();
    connect(&menu, &QMenu::aboutToShow, this, &WindowListMenu::refresh);
    refresh();
}

void WindowListMenu::refresh()
{
    // The entries are owned by the menu and die with it, so going on after that would delete them
    // a second time.
    if (!m_menu)
        return;
    // Deleting an action also takes it out of the menu, so the old entries do not pile up above
    // the new.
    qDeleteAll(m_entries);
    m_entries.clear();
    const QList<QWidget*> windows = kestrin::AppWindows::openWindows();
    m_separator->setVisible(!windows.isEmpty());
    for (QWidget* window : windows) {
        QAction* entry = m_menu->addAction(listedTitle(*window));
        entry->setCheckable(true);
        entry->setChecked(window == QApplication::activeWindow());
        // The guarded pointer turns null if the window is destroyed before its entry is chosen,
        // where a raw one would dangle.
        connect(entry, &QAction::triggered, this,
                [target = QPointer<QWidget>(window)] { kestrin::AppWindows::bringToFront(target); });
        m_entries.append(entry);
    }
}

} // namespace tarnwick
