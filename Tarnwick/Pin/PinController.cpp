/*
 * Carries out pin commands and keeps the open pins in m_pins, in the order they were opened.
 * Opening is a coroutine: the picture is awaited first, then an older pin of the same capture is
 * closed, and only then is the window made. Closing goes through release(), which hides the
 * window, parks it in m_closing and deletes it from the event loop. m_places carries a frame from
 * a replaced or edited pin to the next one of that capture.
 */
#include "Tarnwick/Pin/PinController.h"

#include "KestrinKit/KestrinSystem/FloatingPanel.h"
#include "KestrinKit/KestrinSystem/ScreenLookup.h"
#include "KestrinKit/KestrinSystem/Toast.h"
#include "Tarnwick/CaptureLibrary/CaptureLibrary.h"
#include "Tarnwick/Pin/PinContentView.h"
#include "Tarnwick/Pin/PinFrames.h"
#include "Tarnwick/Pin/PinWindow.h"
#include "Tarnwick/Platform/System/OwnSoundGate.h"
#include "Tarnwick/SharedUI/Feedback.h"
#include "Tarnwick/SharedUI/SymbolIcon.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace tarnwick {

namespace {

// Tries the screen at the point, then the one under the mouse, then the primary one; with no
// screen at all the result is a null rectangle.
QRect visibleFrameAt(std::optional<QPoint> point)
{
    const QScreen* screen = point ? QGuiApplication::screenAt(*point) : nullptr;
    if (!screen)
        screen = kestrin::ScreenLookup::underMouse();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

} // namespace

PinController::PinController(CaptureLibrary& library, SettingsStore& settings, Pasteboarding& pasteboard,
                             PinServices services)
    : m_library(library)
    , m_settings(settings)
    , m_pasteboard(pasteboard)
    , m_services(std::move(services))
{
    // After this, pictures and visibleFrame are always set, and open() and frame() use them
    // unchecked. The toast may stay empty and is tested where it is used.
    if (!m_services.pictures)
        m_services.pictures = std::make_shared<LibraryPinPictures>(library);
    if (!m_services.visibleFrame)
        m_services.visibleFrame = &visibleFrameAt;
}

PinController::~PinController()
{
    *m_alive = false;
}

bool PinController::hasLockedPins() const
{
    return std::any_of(m_pins.begin(), m_pins.end(), [](const auto& pin) { return pin->isLocked(); });
}

// The pointers are borrowed: a window is deleted soon after it is released, so the list is not for
// keeping.
QList<PinWindow*> PinController::pins() const
{
    QList<PinWindow*> list;
    for (const auto& pin : m_pins)
        list.append(pin.get());
    return list;
}

void PinController::perform(const PinCommand& command)
{
    switch (command.kind()) {
    case PinCommand::Kind::pin:
        pin(command.as<PinCommand::Pin>()->item);
        break;
    case PinCommand::Kind::pinLast:
        if (m_library.lastItem())
            pin(*m_library.lastItem());
        else
            beep();
        break;
    case PinCommand::Kind::closeAll:
        // release() erases from m_pins, which would invalidate a running iterator; taking the
        // front until none is left avoids that.
        while (!m_pins.empty())
            release(*m_pins.front());
        break;
    case PinCommand::Kind::unlockAll:
        for (const auto& pin : m_pins) {
            if (pin->isLocked())
                pin->setLocked(false);
        }
        break;
    }
}

void PinController::pin(const CaptureItem& item)
{
    if (item.isRecording()) {
        beep();
        return;
    }
    // The task object is dropped at once, but the coroutine runs on to its end by itself.
    [[maybe_unused]] const auto task = open(item);
}

// The item is taken by value because the caller's reference may be gone by the time the picture is
// ready.
QCoro::Task<> PinController::open(CaptureItem item)
{
    // Local copies, as the controller can be destroyed during the wait: pictures keeps the drawing
    // service alive, and alive tells afterwards whether members may still be touched.
    const std::weak_ptr<bool> alive = m_alive;
    const std::shared_ptr<PinPicturing> pictures = m_services.pictures;
    auto drawing = pictures->picture(item);
    const std::optional<QImage> image = co_await drawing;
    if (alive.expired())
        co_return;
    if (!image || image->isNull()) {
        m_log.error(QStringLiteral("Pin failed: the picture could not be read or drawn"),
                    kestrin::ReportPolicy::oncePerLaunch);
        showToast(QCoreApplication::translate("Tarnwick_Pin", "Could not pin the screenshot"),
                  QCoreApplication::translate("Tarnwick_Pin", "Its picture could not be read."),
                  Feedback::warningSymbol);
        co_return;
    }
    // Looked up after the wait, so a pin of this capture opened in the meantime is found as well.
    // Its frame is stored before it closes, for frame() to pick up below.
    for (const auto& other : m_pins) {
        if (other->item().id() == item.id()) {
            m_places.insert(item.id(), other->panel().geometry());
            close(*other);
            // Needed, not just quicker: close() has erased an element of the vector this loop
            // walks.
            break;
        }
    }
    const QRect first = frame(item, *image);
    m_pins.push_back(std::make_unique<PinWindow>(item, *image, first, *this));
    PinWindow& window = *m_pins.back();
    window.panel().orderFront();
    window.panel().activateWindow();
    window.content().setFocus();
    emit pinsChanged();
}

void PinController::close(PinWindow& window)
{
    release(window);
}

void PinController::release(PinWindow& window)
{
    // A window no longer in the list was released before; a second close does nothing and emits
    // nothing.
    const auto it = std::find_if(m_pins.begin(), m_pins.end(), [&](const auto& pin) { return pin.get() == &window; });
    if (it == m_pins.end())
        return;
    window.panel().orderOut();
    // The window may be closing from inside one of its own events: it goes once they are over.
    m_closing.push_back(std::move(*it));
    m_pins.erase(it);
    QTimer::singleShot(0, this, [this] { m_closing.clear(); });
    // Emitted after the erase, so listeners asking for pins() no longer find this one.
    emit pinsChanged();
}

QRect PinController::frame(const CaptureItem& item, const QImage& image)
{
    // Pixels become points: 2880 x 1800 at scale 2 is 1440 x 900. A scale of 1 or less counts as
    // 1, which also rules out dividing by zero.
    const double scale = item.record.scale > 1 ? item.record.scale : 1;
    const QSizeF size(image.width() / scale, image.height() / scale);
    if (const auto place = m_places.find(item.id()); place != m_places.end()) {
        const QRect remembered = *place;
        // A place serves once. Only edit() and the replacing in open() store one, so a pin that
        // was simply closed is placed afresh next time.
        m_places.erase(place);
        return PinFrames::returning(remembered, size).toRect();
    }
    std::optional<QRectF> source;
    if (item.sourceRect) {
        // Global coordinates start at the primary screen's top-left corner, Qt's at the root's.
        const QPoint origin = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry().topLeft()
                                                               : QPoint();
        // With the primary screen at x = 1920 in Qt's coordinates, a capture at x = 100 lies at
        // 2020.
        const GlobalRect& r = *item.sourceRect;
        source = QRectF(r.minX() + origin.x(), r.minY() + origin.y(), r.width(), r.height());
    }
    // The screen the capture was taken on, which need not be the one under the mouse.
    const std::optional<QPoint> at = source ? std::optional(source->center().toPoint()) : std::nullopt;
    return PinFrames::first(size, source, m_services.visibleFrame(at)).toRect();
}

bool PinController::canEdit(const CaptureItem& item) const
{
    return !m_canPerform || m_canPerform(AppAction::editor(EditorCommand::open(item)));
}

void PinController::edit(PinWindow& window)
{
    // A copy, so that what goes to the editor does not depend on the window being closed.
    const CaptureItem item = window.item();
    if (!canEdit(item))
        return;
    m_places.insert(item.id(), window.panel().geometry());
    close(window);
    if (m_perform)
        m_perform(AppAction::editor(EditorCommand::open(item)));
}

void PinController::showToast(const QString& title, const QString& detail, const QString& symbol) const
{
    if (m_services.toast)
        m_services.toast(title, detail, symbol);
    else
        kestrin::Toast::show(title, detail, symbol, SymbolIcon::icon(symbol, Qt::black));
}

} // namespace tarnwick
