/*
 * Runs one pinned picture: the constructor builds the panel and its content view, and the view
 * reports the user's wishes back through the delegate methods. Zooming and resetting both go
 * through setFrame, which renews geometry, corners and size hints together, while closing and
 * editing are handed to the controller. Reading text, copying and saving are coroutines started
 * without waiting for them. They can resume after the window is gone, so past an await they use
 * local copies or check `m_alive` first.
 */
#include "Tarnwick/Pin/PinWindow.h"

#include "KestrinKit/KestrinSystem/FloatingPanel.h"
#include "KestrinKit/KestrinSystem/X11Session.h"
#include "Tarnwick/CaptureLibrary/CaptureLibrary.h"
#include "Tarnwick/Pin/PinContentView.h"
#include "Tarnwick/Pin/PinController.h"
#include "Tarnwick/Pin/PinFrames.h"
#include "Tarnwick/Pin/PinMenu.h"
#include "Tarnwick/Pin/PinText.h"
#include "Tarnwick/Pin/TextSelectionOverlay.h"
#include "Tarnwick/Platform/Storage/SettingsStore.h"
#include "Tarnwick/Platform/System/OwnSoundGate.h"
#include "Tarnwick/Platform/System/Pasteboarding.h"
#include "Tarnwick/SharedUI/Feedback.h"
#include "Tarnwick/SharedUI/FilePanels.h"
#include "Tarnwick/SharedUI/RoundButton.h"

#include <QApplication>
#include <QUrl>

#include <QCoro/QCoroFuture>

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>

namespace tarnwick {

namespace {

QSizeF sizeInPoints(const QImage& image, double scale)
{
    // Scales up to 1 count as 1, so a picture is never enlarged here: 400 pixels at scale 2 give
    // 200 points, 120 pixels at scale 0.5 stay 120.
    const double s = scale > 1 ? scale : 1;
    return QSizeF(image.width() / s, image.height() / s);
}

// WM_NORMAL_HINTS (ICCCM 4.1.2.3) with the minimum and maximum sizes and the aspect ratio.
void setSizeHints(xcb_window_t window, QSize minimum, QSize maximum, QSize aspect)
{
    xcb_connection_t* x = kestrin::X11Session::connection();
    if (!x)
        return;
    constexpr uint32_t minSize = 16, maxSize = 32, aspectRatio = 128;
    // Fields left at zero are ignored, because the flags in the first one do not name them.
    uint32_t hints[18] = {};
    hints[0] = minSize | maxSize | aspectRatio;
    hints[5] = uint32_t(minimum.width());
    hints[6] = uint32_t(minimum.height());
    hints[7] = uint32_t(maximum.width());
    hints[8] = uint32_t(maximum.height());
    // The least and the greatest aspect ratio are the same, which leaves the window manager a
    // single proportion to allow.
    hints[11] = hints[13] = uint32_t(aspect.width());
    hints[12] = hints[14] = uint32_t(aspect.height());
    // Replaces the whole property, including whatever hints Qt wrote before.
    xcb_change_property(x, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18,
                        hints);
    // Requests wait in xcb's buffer until it is flushed.
    xcb_flush(x);
}

} // namespace

// The initialisers of the content view and the base size read the members, not the parameters,
// which have been moved from by then. This relies on `m_item` and `m_image` being declared before
// them in the class.
PinWindow::PinWindow(CaptureItem item, QImage image, const QRect& frame, PinController& owner)
    : m_item(std::move(item))
    , m_image(std::move(image))
    , m_owner(owner)
    , m_panel(std::make_unique<kestrin::FloatingPanel>(
          frame, kestrin::WindowLevel::floating,
          kestrin::PanelBehaviour{.focusable = true, .clickable = true, .shadow = true, .transient = false,
                                  .movable = false, .resizable = true}))
    , m_content(new PinContentView(m_image))
    , m_baseSize(sizeInPoints(m_image, m_item.record.scale))
{
    m_panel->setMinimumSize(int(PinFrames::minSide), int(PinFrames::minSide));
    m_panel->setMaximumSize(int(PinFrames::maxWindowSide), int(PinFrames::maxWindowSide));
    m_panel->setContent(m_content);
    m_panel->setFocusProxy(m_content);
    m_content->setDelegate(this);
    m_content->editButton().setEnabled(owner.canEdit(m_item));
    m_panel->setCornerRadius(m_content->cornerRadius());
    applyAspectHints();
}

PinWindow::~PinWindow()
{
    *m_alive = false;
    // A reading still under way is told to stop; should it answer all the same, analyze() sees
    // that its weak pointer has expired.
    if (m_analysis)
        m_analysis->cancel();
    // The panel is destroyed only after this body, so the content view must lose its way back to
    // the half-destroyed window now.
    m_content->setDelegate(nullptr);
}

bool PinWindow::hasSelectedText() const
{
    return m_content->textOverlay().words().hasSelection();
}

void PinWindow::applyAspectHints()
{
    // After Qt's own hints: the window manager keeps the picture's proportions on resizing.
    m_panel->winId();
    // At least 1 each way, so that an empty picture causes no division by zero below.
    const QSize aspect(std::max(1, m_image.width()), std::max(1, m_image.height()));
    // The least height follows from the least width: three quarters of it for a 400 x 300 picture.
    // A very flat picture would round down to 0, hence the lower bound of 1.
    const QSize least(int(PinFrames::minSide), std::max(1, int(PinFrames::minSide * aspect.height() / aspect.width())));
    setSizeHints(xcb_window_t(m_panel->winId()), least,
                 PinFrames::clamped(QSizeF(PinFrames::maxWindowSide, PinFrames::maxWindowSide * aspect.height()
                                                                        / aspect.width()))
                     .toSize(),
                 aspect);
}

// Once the user has moved or resized the window, the stored frame no longer matches and the
// panel's real geometry counts.
QRectF PinWindow::exactFrame() const
{
    // The frame as last computed, while the window still stands there: zooming in and out
    // again then comes back to the same pixels.
    return m_exactFrame && m_exactFrame->toRect() == m_panel->geometry() ? *m_exactFrame : QRectF(m_panel->geometry());
}

// Keeps the unrounded frame beside the rounded geometry for exactFrame(). Without it, each zoom
// step would start from whole pixels and the rounding would add up.
void PinWindow::setFrame(const QRectF& frame)
{
    m_exactFrame = frame;
    m_panel->setGeometry(frame.toRect());
    // A quarter of the shorter side, at most 16: a 400 x 300 frame gets 16, a 40 x 30 frame 7.5.
    m_panel->setCornerRadius(std::min(16.0, std::min(frame.width(), frame.height()) / 4.0));
    m_content->repaint();
    // Comes last, since Qt may write its own size hints when the geometry changes.
    applyAspectHints();
}

void PinWindow::setLocked(bool locked)
{
    m_isLocked = locked;
    m_panel->setClickable(!locked);
    // A locked pin takes no clicks and so cannot offer its own unlocking; the message names the
    // way that the settings leave open.
    if (locked) {
        const bool tray = m_owner.settings().general().showMenuBarIcon;
        m_owner.showToast(pinText("Pin is click-through"),
                          tray ? pinText("Unlock it from the tray icon") : pinText("Open the app again to unlock it"),
                          QStringLiteral("checkmark.circle.fill"));
    }
    emit m_owner.pinsChanged();
}

void PinWindow::toggleTextSelection()
{
    m_isSelectingText = !m_isSelectingText;
    TextSelectionOverlay& overlay = m_content->textOverlay();
    overlay.setActive(m_isSelectingText);
    if (!m_isSelectingText) {
        // A reading still under way is given up; the next switch-on starts again. Words
        // already read are kept for it.
        if (overlay.isReading()) {
            // The token is present here: analyze() stores it before it marks the overlay as
            // reading.
            m_analysis->cancel();
            m_analysisLoaded = false;
            overlay.setReading(false);
        }
        return;
    }
    if (!m_analysisLoaded && m_owner.services().readLines) {
        // Set before the reading starts, so that switching off and on again with words at hand
        // starts no second one.
        m_analysisLoaded = true;
        [[maybe_unused]] const auto task = analyze();
    }
    m_content->setFocus();
}

QCoro::Task<> PinWindow::analyze()
{
    // This copy belongs to this run alone, while `m_analysis` may already hold the token of a
    // later run when the answer arrives.
    const CancellationToken stop;
    m_analysis = stop;
    TextSelectionOverlay& overlay = m_content->textOverlay();
    overlay.setReading(true);
    const std::weak_ptr<bool> alive = m_alive;
    auto reading = m_owner.services().readLines(m_image, stop);
    const ReaderAnswer<QList<RecognizedLine>> answer = co_await reading;
    // Must come before any use of `overlay` or a member, as both may be gone. A cancelled run also
    // leaves the reading mark alone, since it may belong to a newer run by now.
    if (alive.expired() || stop.isCancelled())
        co_return;
    overlay.setReading(false);
    const auto* lines = std::get_if<QList<RecognizedLine>>(&answer);
    if (!lines) {
        m_log.info(QStringLiteral("Select Text: the text could not be read: ")
                   + AppLog::describe(std::get<TextRecognitionError>(answer)));
        m_analysisLoaded = false;
        co_return;
    }
    // An answer without words is not kept as final: the next switch-on reads again.
    if (lines->isEmpty())
        m_analysisLoaded = false;
    overlay.setWords(WordSelection(*lines));
}

void PinWindow::setOpacity(double opacity)
{
    // The lower bound keeps a pin from fading until it can no longer be seen.
    m_panel->setWindowOpacity(std::clamp(opacity, minOpacity, 1.0));
}

void PinWindow::copy()
{
    [[maybe_unused]] const auto task = copyImage();
}

void PinWindow::saveAs()
{
    [[maybe_unused]] const auto task = saveImage();
}

// Both tasks keep what they need by value, so a pin closed meanwhile still completes them.
QCoro::Task<> PinWindow::copyImage()
{
    CaptureLibrary& library = m_owner.library();
    const AppLog log = m_log;
    auto copying = library.copy(m_image, m_item.record.scale);
    const MaybeError error = co_await copying;
    if (error)
        Feedback::failed(QStringLiteral("Pin copy"), *error, log);
}

QCoro::Task<> PinWindow::saveImage()
{
    // Taken from the window before the first await; after the file dialog only these locals are
    // used, as the pin may have been closed meanwhile.
    PinController& owner = m_owner;
    const QImage image = m_image;
    const double scale = m_item.record.scale;
    const AppLog log = m_log;
    const QString name = owner.library().suggestedFileName(m_item);
    const QString folder = owner.settings().saveFolder();
    auto choosing = owner.services().chooseSaveLocation
        ? owner.services().chooseSaveLocation(name, folder)
        : FilePanels::saveLocation(name, folder, nullptr, {});
    const std::optional<QString> path = co_await choosing;
    // No path means that no place was chosen: nothing is written and nothing reported.
    if (!path)
        co_return;
    auto writing = owner.library().exportTo(image, scale, QUrl::fromLocalFile(*path));
    const MaybeError error = co_await writing;
    if (error)
        Feedback::failed(QStringLiteral("Pin save"), *error, log, pinText("Could not save the image"));
}

void PinWindow::pinClose()
{
    m_owner.close(*this);
}

void PinWindow::pinEdit()
{
    m_owner.edit(*this);
}

void PinWindow::pinFade(double delta)
{
    // A delta of 30 takes away 0.1 of opacity and a negative one gives it back; setOpacity keeps
    // the bounds.
    setOpacity(m_panel->windowOpacity() - delta / 300.0);
}

void PinWindow::pinZoom(double factor)
{
    setFrame(PinFrames::zoomed(exactFrame(), factor, m_baseSize));
}

void PinWindow::pinResetSize()
{
    setFrame(PinFrames::centred(exactFrame(), PinFrames::clamped(m_baseSize)));
}

void PinWindow::pinMove(double dx, double dy)
{
    // Whole pixels only. The stored exact frame stops matching after a move, so the next zoom
    // starts from the new place.
    m_panel->move(m_panel->pos() + QPointF(dx, dy).toPoint());
}

std::unique_ptr<QMenu> PinWindow::pinMenu()
{
    return PinMenu::make(*this);
}

void PinWindow::pinCopySelection()
{
    const QString text = m_content->textOverlay().selectedText();
    // With nothing selected the pasteboard keeps what it holds.
    if (text.isEmpty()) {
        beep();
        return;
    }
    m_owner.pasteboard().copyText(text);
}

} // namespace tarnwick
