/*
 * Wraps a finished view in a main window: toolbar, central widget, sizes, then position. Position
 * comes last because centring computes from the size the window has by then.
 */
#include "KestrinKit/KestrinSettingsUI/SettingsWindow.h"

#include "KestrinKit/KestrinSettingsUI/FrameAutosave.h"

#include <QGuiApplication>
#include <QScreen>
#include <QToolBar>

namespace kestrin::SettingsWindow {

namespace {

// Uses the area free of panels and docks: an 800 by 600 window in 1920 by 1040 lands near (560,
// 220). Without a screen the window stays put.
void centre(QWidget& window)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame(QPoint(), window.size());
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
}

} // namespace

std::unique_ptr<QMainWindow> make(QWidget* root, const QString& title, QSize size, QSize minSize,
                                  const std::optional<QString>& autosaveName, UserDefaults* defaults)
{
    auto window = std::make_unique<QMainWindow>();
    // The returned pointer owns the window, so closing must not delete it as well.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    if (!root->actions().isEmpty()) {
        auto* toolbar = window->addToolBar(title);
        toolbar->setObjectName(QStringLiteral("navigation"));
        toolbar->setMovable(false);
        toolbar->setFloatable(false);
        // Disabled so that the toolbar's context menu cannot hide it.
        toolbar->toggleViewAction()->setEnabled(false);
        toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
        toolbar->setIconSize(QSize(16, 16));
        toolbar->addActions(root->actions());
    }
    window->setCentralWidget(root);
    window->setWindowTitle(title);
    window->setMinimumSize(minSize);
    window->resize(size);
    if (autosaveName && defaults) {
        auto* autosave = new FrameAutosave(window.get(), *autosaveName, defaults);
        if (!autosave->restore())
            centre(*window);
    } else {
        centre(*window);
    }
    return window;
}

} // namespace kestrin::SettingsWindow
