#include "KestrinKit/KestrinSystem/WindowKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>
#include <QWindow>

namespace kestrin {

namespace {

const char* const closesOnEscapeProperty = "kestrinClosesOnEscape";

// Normal decorated windows only: panels, popups, overlays and dialogs keep their own keys.
bool isOrdinaryAppWindow(const QWidget& widget)
{
    return widget.windowType() == Qt::Window && !widget.testAttribute(Qt::WA_DontShowOnScreen)
        && !widget.windowFlags().testFlag(Qt::FramelessWindowHint);
}

// Lives as a child of its field.
class EscapeClears final : public QObject {
public:
    explicit EscapeClears(QLineEdit& field) : QObject(&field) { field.installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* field = static_cast<QLineEdit*>(watched);
        const auto* press = static_cast<QKeyEvent*>(event);
        if (press->keyCombination() != QKeyCombination(Qt::Key_Escape) || field->text().isEmpty() || field->isReadOnly())
            return false;
        // Deleted as typing would: whoever follows the field's edits hears of it, and undo brings it back.
        field->selectAll();
        field->del();
        return true;
    }
};

} // namespace

WindowKeys::WindowKeys(QList<AppKey> appKeys, QObject* parent) : QObject(parent), m_appKeys(std::move(appKeys)) { }

void WindowKeys::install(QWidget& window)
{
    // Installing the same filter again only moves it to the front.
    window.installEventFilter(this);
}

void WindowKeys::followActiveWindows()
{
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &WindowKeys::windowActivated, Qt::UniqueConnection);
    if (QWindow* active = QGuiApplication::focusWindow())
        windowActivated(active);
}

void WindowKeys::closeOnEscape(QWidget& window)
{
    window.setProperty(closesOnEscapeProperty, true);
}

void WindowKeys::clearOnEscape(QLineEdit& field)
{
    new EscapeClears(field); // owned by the field
}

void WindowKeys::windowActivated(QWindow* window)
{
    if (!window)
        return;
    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (QWidget* widget : widgets) {
        if (widget->windowHandle() == window && isOrdinaryAppWindow(*widget))
            install(*widget);
    }
}

bool WindowKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto* window = static_cast<QWidget*>(watched);
    const auto* press = static_cast<QKeyEvent*>(event);
    // A held Ctrl+W would go on to close the window that comes forward next.
    if (press->isAutoRepeat() || !window->isWindow())
        return false;
    const QKeySequence key(press->keyCombination());
    const bool escapeCloses = key == QKeySequence(Qt::Key_Escape) && window->property(closesOnEscapeProperty).toBool();
    if (key == QKeySequence(Qt::CTRL | Qt::Key_W) || escapeCloses) {
        window->close();
        return true;
    }
    for (const AppKey& appKey : std::as_const(m_appKeys)) {
        if (appKey.key == key) {
            appKey.run();
            return true;
        }
    }
    return false;
}

} // namespace kestrin
