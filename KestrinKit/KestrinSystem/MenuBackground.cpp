#include "KestrinKit/KestrinSystem/MenuBackground.h"

#include "KestrinKit/KestrinSystem/CompositorWatch.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QVariant>

namespace kestrin::MenuBackground {

namespace {

// Looks at the compositor each time its menu shows: the style polished the menu before.
class OpaqueWithoutCompositor : public QObject {
public:
    explicit OpaqueWithoutCompositor(QMenu& menu) : QObject(&menu), m_menu(menu) { menu.installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &m_menu && event->type() == QEvent::Show)
            shown();
        return QObject::eventFilter(watched, event);
    }

private:
    void shown()
    {
        for (const QAction* action : m_menu.actions()) {
            if (QMenu* submenu = action->menu())
                keepOpaque(*submenu);
        }
        if (!m_menu.testAttribute(Qt::WA_TranslucentBackground) || CompositorWatch::instance().refresh())
            return;
        // A window made with an alpha channel shows whatever is painted into it as it is:
        // opaque pixels show right.
        m_menu.setAttribute(Qt::WA_TranslucentBackground, false);
        m_menu.setAttribute(Qt::WA_NoSystemBackground, false);
        m_menu.setAutoFillBackground(true);
    }

    QMenu& m_menu;
};

} // namespace

void keepOpaque(QMenu& menu)
{
    constexpr const char* kept = "kestrinOpaqueWithoutCompositor";
    if (menu.property(kept).toBool())
        return;
    menu.setProperty(kept, true);
    new OpaqueWithoutCompositor(menu);  // owned by the menu
}

} // namespace kestrin::MenuBackground
