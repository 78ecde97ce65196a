#pragma once

#include "Tarnwick/Editor/Session/PictureTool.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QToolBar>

#include <memory>

namespace tarnwick {

class CapsuleButton;
class ClickableHost;
class ColorDot;
class EditorSession;
class PictureColorPopover;
class Popover;
struct StyleResources;

// The window toolbar of picture mode: the four picture tools in one group, a fixed space,
// and the fill button, a colour dot of what an erased or moved piece leaves behind, which
// opens the picture colour popover (with "Auto"). The toolbar cannot be customised.
//
// A window makes it the first time it enters picture mode and keeps it; on every change of
// mode it shows `toolbar()` or the marks toolbar, and calls sync() whenever the picture
// state changes while in picture mode. It observes nothing itself.
class PictureToolbarController : public QObject {
    Q_OBJECT

public:
    PictureToolbarController(EditorSession& session, StyleResources& resources);
    ~PictureToolbarController() override;

    // Made with the controller; whoever hosts it may own it too: it goes with the first to end.
    QToolBar* toolbar() const { return m_toolbar; }
    // "picture.tools", "space", "picture.fill".
    QStringList itemIdentifiers() const;
    void sync();
    void showFillPopover();

    CapsuleButton* toolButton(PictureTool tool) const { return m_toolButtons.value(tool); }
    ClickableHost* fillHost() const { return m_fillHost; }
    ColorDot* fillButton() const { return m_fillButton; }
    Popover* fillPopover() const { return m_fillPopover.get(); }
    PictureColorPopover* fillColors() const { return m_fillColors; }

private:
    CapsuleButton* makeToolButton(PictureTool tool);

    QPointer<EditorSession> m_session;
    QPointer<QToolBar> m_toolbar;
    QHash<PictureTool, CapsuleButton*> m_toolButtons;
    ColorDot* m_fillButton = nullptr;
    ClickableHost* m_fillHost = nullptr;
    PictureColorPopover* m_fillColors = nullptr;
    std::unique_ptr<Popover> m_fillPopover;
    QStringList m_items;
};

} // namespace tarnwick
