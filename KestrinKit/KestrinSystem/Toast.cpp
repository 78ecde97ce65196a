/*
 * Shows one short message at a time in a floating panel that fades in, waits and fades out. open()
 * hides the previous toast, builds the panel, stores the new toast in shown() and starts live(),
 * which runs it to its end. Both shown() and the coroutine share ownership, so a replaced toast
 * lives on, hidden, until its own wait is over. After each wait live() compares shown() with its
 * own toast, because another may have taken the place meanwhile.
 */
#include "KestrinKit/KestrinSystem/Toast.h"

#include "KestrinKit/KestrinSystem/FloatingPanel.h"
#include "KestrinKit/KestrinSystem/ScreenLookup.h"
#include "KestrinKit/KestrinSystem/ToastView.h"
#include "KestrinKit/KestrinSystem/X11Session.h"

#include <QAccessible>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTextBoundaryFinder>

#include <QCoro/QCoroSignal>

#include <algorithm>

using namespace std::chrono_literals;

namespace kestrin {

namespace {

// The slot for the current toast, empty when none is up. A function-local static is created at
// first use.
std::shared_ptr<Toast>& shown()
{
    static std::shared_ptr<Toast> toast;
    return toast;
}

// Characters as a reader counts them: an emoji or a letter with its accents is one.
qsizetype characterCount(const QString& text)
{
    // The finder starts at position 0 and stops at the end of each character, so the stops equal
    // the characters; empty text gives 0.
    qsizetype count = 0;
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, text);
    while (boundaries.toNextBoundary() != -1)
        ++count;
    return count;
}

// Owned by the panel; stopped, it stays until its owner lets it go. Qt sends what it has
// for the X server only when events come in, so each step is sent at once: otherwise the
// compositor would see nothing but the last one.
QPropertyAnimation* fade(FloatingPanel& panel, qreal to, std::chrono::milliseconds length)
{
    // No start value is set, so the fade begins at the opacity the panel has at that moment.
    auto* animation = new QPropertyAnimation(&panel, "windowOpacity", &panel);
    animation->setDuration(int(length.count()));
    animation->setEndValue(to);
    QObject::connect(animation, &QVariantAnimation::valueChanged, animation, [] {
        if (xcb_connection_t* x = X11Session::connection())
            xcb_flush(x);
    });
    animation->start();
    return animation;
}

void announce(QWidget& view, const QString& text)
{
    // The name is set before the alert, so a screen reader that reacts to the alert finds the
    // text.
    view.setAccessibleName(text);
    QAccessibleEvent event(&view, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
}

} // namespace

Toast::Toast(std::unique_ptr<FloatingPanel, LaterDeleter> panel, std::chrono::milliseconds life)
    : m_panel(std::move(panel))
    , m_life(life)
{
}

Toast::~Toast() = default;

std::chrono::milliseconds Toast::life(const QString& detail)
{
    // A detail of 40 characters gives 2200 + 1400 = 3600 ms. At 137 characters it is 6995 ms, and
    // from 138 on the limit of 7000 ms applies.
    const auto life = 2200ms + 35ms * characterCount(detail);
    return std::min<std::chrono::milliseconds>(life, 7000ms);
}

QString Toast::announcement(const QString& title, const QString& detail)
{
    return detail.isEmpty() ? title : title + QStringLiteral(". ") + detail;
}

std::shared_ptr<const Toast> Toast::current()
{
    return shown();
}

void Toast::show(const QString& title, const QString& detail, const QString& symbol, const QIcon& icon,
                 Sleeper& sleeper)
{
    open({}, title, detail, symbol, icon, sleeper);
}

// The caller gets a weak pointer, which does not prolong the toast's life and expires once the
// toast is gone.
std::weak_ptr<const Toast> Toast::showAt(const Placing& placing, const QString& title, const QString& detail,
                                         const QString& symbol, const QIcon& icon, Sleeper& sleeper)
{
    return open(placing, title, detail, symbol, icon, sleeper);
}

std::shared_ptr<Toast> Toast::open(const Placing& placing, const QString& title, const QString& detail,
                                   const QString& symbol, const QIcon& icon, Sleeper& sleeper)
{
    // Only hides the old panel; its live() wakes later, sees another toast in shown() and leaves.
    if (shown())
        shown()->panel().orderOut();

    std::unique_ptr<FloatingPanel, LaterDeleter> panel(
        new FloatingPanel(QRect(), WindowLevel::status,
                          {.focusable = false, .clickable = false, .shadow = true, .transient = false,
                           .movable = false, .resizable = false}));
    std::unique_ptr<GlassView> view = ToastView::make(title, detail, symbol, icon, panel->isTranslucent());
    panel->resize(view->size());
    panel->setCornerRadius(view->cornerRadius());
    // Taken before release(), which empties the unique_ptr; announce() still needs the view
    // afterwards.
    GlassView& content = *view;
    panel->setContent(view.release());

    auto toast = std::shared_ptr<Toast>(new Toast(std::move(panel), life(detail)));
    shown() = toast;
    // Both an empty placing function and one that returns nothing lead to the default place.
    const std::optional<QPoint> placed = placing ? placing(toast->panel().size()) : std::nullopt;
    if (placed) {
        toast->panel().setPartOfCapture(true);
        toast->panel().move(*placed);
    } else {
        place(toast->panel());
    }

    FloatingPanel& window = toast->panel();
    // Made fully transparent before it is shown, or the panel would flash at full opacity ahead of
    // the fade.
    if (window.isTranslucent())
        window.setWindowOpacity(0);
    window.orderFront();
    announce(content, announcement(title, detail));
    if (window.isTranslucent()) {
        QPropertyAnimation* fading = fade(window, 1, fadeIn);
        // Nobody waits for this fade, so the animation disposes of itself.
        QObject::connect(fading, &QAbstractAnimation::finished, fading, &QObject::deleteLater);
    }

    // The task object is dropped at once while the coroutine runs on with its own shared pointer.
    // The sleeper is held by reference and must outlive that wait.
    [[maybe_unused]] const auto running = live(toast, sleeper);
    return toast;
}

void Toast::place(FloatingPanel& panel)
{
    const QScreen* screen = ScreenLookup::underMouse();
    const QRect visible = screen ? screen->availableGeometry() : QRect();
    // On an available area 1920 wide starting at 0, a panel 300 wide gets x = 960 - 150 = 810.
    const int x = visible.x() + visible.width() / 2 - panel.width() / 2;
    const int y = visible.y() + visible.height() - distanceFromBottom - panel.height();
    panel.move(x, y);
}

QCoro::Task<> Toast::live(std::shared_ptr<Toast> toast, Sleeper& sleeper)
{
    auto lifeOver = sleeper.sleep(toast->m_life);
    co_await lifeOver;
    // A newer toast has already hidden this panel, so there is nothing left to fade.
    if (shown() != toast)
        co_return;
    FloatingPanel& panel = toast->panel();
    if (panel.isTranslucent()) {
        QPropertyAnimation* fading = fade(panel, 0, fadeOut);
        co_await qCoro(fading, &QAbstractAnimation::finished);
        // The coroutine resumes from the animation's own finished signal, so a direct delete would
        // destroy the object while it is still emitting.
        fading->deleteLater();
    }
    panel.orderOut();
    // Tested again because a new toast may have opened during the fade; resetting then would drop
    // that one.
    if (shown() == toast)
        shown().reset();
}

} // namespace kestrin
