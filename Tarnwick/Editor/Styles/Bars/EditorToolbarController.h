#pragma once

#include "Tarnwick/Editor/Session/EditorTool.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QToolBar>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QMenu;
class QWidget;

namespace tarnwick {

class CapsuleButton;
class EditorSession;
class Popover;
class StyleButton;
class StylePopover;
struct StyleResources;

// The window toolbar of marks mode: the fourteen tools as capsule buttons in five groups,
// then the style button that shows the colour and size and opens the style popover. The
// order is fixed; when the window is too narrow, the toolbar's own overflow menu shows the
// items that do not fit in their menu forms: a group as a submenu of its tools, the style
// item as a command that opens the popover. The window installs `toolbar()`, routes the
// session's showStylePopover hook here, sets `fallbackAnchor` and calls sync() when the
// editing state changes.
class EditorToolbarController : public QObject {
    Q_OBJECT

public:
    struct Group {
        QString name;
        QList<EditorTool> tools;
    };
    struct Anchor {
        QWidget* view;
        QRect rect;
    };

    static const QList<Group>& groups();
    // The gap between groups: a fixed space item of a desktop toolbar.
    static constexpr int fixedSpace = 32;

    EditorToolbarController(EditorSession& session, StyleResources& resources);
    ~EditorToolbarController() override;

    // Made with the controller; whoever hosts it may own it too: it goes with the first to end.
    QToolBar* toolbar() const { return m_toolbar; }
    // "tools.select" ... "tools.hide" with a fixed space after each but the last, then a
    // fixed space and "style".
    QStringList itemIdentifiers() const;
    void sync();
    void showStylePopover();
    // 160 points plus the widths the toolbar's items need.
    double requiredWindowWidth() const;
    // The tools whose buttons do not fit, in toolbar order: the overflow shows them.
    QList<EditorTool> overflowTools() const;

    CapsuleButton* toolButton(EditorTool tool) const { return m_toolButtons.value(tool); }
    StyleButton* styleButton() const { return m_styleButton; }
    // The tool's entry in its group's overflow submenu.
    QAction* overflowEntry(EditorTool tool) const { return m_overflowItems.value(tool); }
    Popover* popover() const { return m_popover.get(); }
    StylePopover* stylePopover() const { return m_stylePopover; }

    // Where to open the popover while the style button is not on screen.
    std::function<std::optional<Anchor>()> fallbackAnchor;

private:
    CapsuleButton* makeToolButton(EditorTool tool);
    QAction* groupItem(const Group& group);
    QAction* styleItem();
    QMenu* toolsMenu(const QList<EditorTool>& tools);

    QPointer<EditorSession> m_session;
    QPointer<QToolBar> m_toolbar;
    StyleButton* m_styleButton = nullptr;
    StylePopover* m_stylePopover = nullptr;
    std::unique_ptr<Popover> m_popover;
    QHash<EditorTool, CapsuleButton*> m_toolButtons;
    QHash<EditorTool, QAction*> m_overflowItems;
    QList<std::pair<QString, QAction*>> m_items;
};

} // namespace tarnwick
