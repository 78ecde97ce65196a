/*
 * Runs one selection, from the display snapshots to a single result. show() puts a panel with a
 * view on each screen that matches a snapshot, takes the keyboard and watches for screen changes.
 * The pointer and key methods then change the shared cursor, mode and selection, and refresh the
 * views. Every ending goes through finish(), which acts once: it releases the keyboard and the
 * panels before it calls the completion. Destroying the controller cleans up without that call.
 */
#include "Tarnwick/CaptureUI/OverlayController.h"

#include "KestrinKit/KestrinSystem/FloatingPanel.h"
#include "Tarnwick/CaptureUI/KeyboardGrab.h"
#include "Tarnwick/CaptureUI/OverlayView.h"
#include "Tarnwick/Core/Geometry/AspectPreset.h"
#include "Tarnwick/Core/Geometry/WindowPicking.h"
#include "Tarnwick/SharedUI/KeyCode.h"
#include "Tarnwick/SharedUI/Screens.h"

#include <QGuiApplication>
#include <QScreen>
#include <QCoreApplication>
#include <QThread>

#include <algorithm>

namespace tarnwick {

namespace {

QPoint primaryScreenOrigin()
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? primary->geometry().topLeft() : QPoint();
}

// Qt's screen that shows the display, if any.
QScreen* screenFor(const DisplayInfo& display, const QList<DisplayInfo>& displays)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    // Filled in the order of `screens`, because the index found below is used to pick from that
    // list.
    QList<QRect> geometries;
    for (const QScreen* screen : screens)
        geometries.append(screen->geometry());
    const auto index = Screens::indexOf(display.id, displays, geometries, primaryScreenOrigin());
    return index ? screens.at(*index) : nullptr;
}

} // namespace

OverlayController::OverlayController(QList<DisplaySnapshot> snapshots, QList<WindowInfo> windows,
                                     CoordinateSpace space, OverlayMode mode, OverlayAppearance appearance,
                                     Completion completion)
    : m_mode(mode)
    , m_appearance(appearance)
    , m_space(space)
    , m_snapshots(std::move(snapshots))
    , m_windows(std::move(windows))
    , m_completion(std::move(completion))
{ }

OverlayController::~OverlayController()
{
    // Without a completion call: whoever destroys the overlay no longer waits for it.
    m_keyboardGrab.reset();
    closePanels();
}

void OverlayController::prepare(std::optional<GlobalPoint> cursor)
{
    // show() does this before it creates any view, so the cursor and the window under it are known
    // from the first paint.
    m_cursor = cursor;
    m_hoveredWindow = windowAt(cursor);
}

void OverlayController::rehearse(OverlayPanels& panels)
{
    // Gives `panels` a refreshed view for each matched screen ahead of time. Neither m_views nor
    // m_panels is touched, so no selection starts and there is nothing for closePanels() to give
    // back.
    QList<DisplayInfo> displays;
    for (const DisplaySnapshot& snapshot : m_snapshots)
        displays.append(snapshot.display);
    for (const DisplaySnapshot& snapshot : m_snapshots) {
        QScreen* screen = screenFor(snapshot.display, displays);
        if (!screen)
            continue;
        auto view = std::make_unique<OverlayView>(snapshot, this);
        view->refresh();
        panels.prepare(screen, std::move(view));
    }
}

void OverlayController::show(std::optional<GlobalPoint> cursor)
{
    Q_ASSERT(QThread::currentThread() == qApp->thread());
    prepare(cursor);
    openPanels();
    // Without a panel the user would have nothing to select on or cancel from, so the waiting
    // caller gets its answer at once: the completion runs before show() returns.
    if (m_panels.empty()) {
        m_log.error(QStringLiteral("No screen for any snapshot; selection cancelled"), kestrin::ReportPolicy::always);
        finish(OverlayResult::cancelled());
        return;
    }
    observeScreens();
    // openPanels() only creates the views; this is their first refresh.
    refresh();
}

void OverlayController::openPanels()
{
    QList<DisplayInfo> displays;
    for (const DisplaySnapshot& snapshot : m_snapshots)
        displays.append(snapshot.display);
    // When no panel source has been set, the overlay makes its own and keeps it as a member, since
    // closePanels() gives the panels back to it later.
    if (!m_panelSource) {
        m_ownPanels = std::make_unique<OverlayPanels>();
        m_panelSource = m_ownPanels.get();
    }
    OverlayView* keyView = nullptr;
    for (const DisplaySnapshot& snapshot : m_snapshots) {
        QScreen* screen = screenFor(snapshot.display, displays);
        if (!screen)
            continue;
        OverlayPanels::Panel panel = m_panelSource->take(screen);
        auto* view = new OverlayView(snapshot, this);
        panel->setContent(view);
        panel->orderFront();
        // The keys go to the view under the cursor. If the cursor is unknown or on a display that
        // got no panel, the first view takes them.
        if (!keyView && m_cursor && snapshot.display.frame.contains(*m_cursor))
            keyView = view;
        // Views and panels are appended in pairs, and a skipped screen adds to neither, so the
        // same index means the same display in both lists. panelAt() relies on this.
        m_views.append(view);
        m_panels.push_back(std::move(panel));
    }
    if (m_panels.empty())
        return;
    if (!keyView)
        keyView = m_views.first();
    // The grab brings the keys without the focus: the window below stays active, and is
    // captured with its title bar as the user saw it. Only a grab that fails takes the focus.
    keyView->setFocus(Qt::OtherFocusReason);
    m_keyboardGrab = std::make_unique<KeyboardGrab>(keyView);
    connect(m_keyboardGrab.get(), &KeyboardGrab::held, this, &OverlayController::keyboardHeld);
    // The view is also the context object, so the connection ends with it and the captured pointer
    // is not used after its deletion.
    connect(m_keyboardGrab.get(), &KeyboardGrab::failed, keyView, [keyView] { keyView->window()->activateWindow(); });
    // The grab makes its first attempt in its constructor, before anything is connected. A held()
    // emitted there reaches nobody, so the state is asked for and passed on here.
    if (m_keyboardGrab->isHeld())
        emit keyboardHeld();
}

void OverlayController::observeScreens()
{
    // One object is the context of all the connections below, so resetting it in finish() ends
    // them together. Snapshots and panels fit the screens as they were at the start, which is why
    // any change cancels.
    m_screensObserver = std::make_unique<QObject>();
    QObject* context = m_screensObserver.get();
    const auto cancel = [this] {
        Q_ASSERT(QThread::currentThread() == qApp->thread());
        finish(OverlayResult::cancelled());
    };
    connect(qGuiApp, &QGuiApplication::screenAdded, context, cancel);
    connect(qGuiApp, &QGuiApplication::screenRemoved, context, cancel);
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, context, cancel);
    // Only the present screens need this connection: one that is added later has already cancelled
    // the selection.
    for (QScreen* screen : QGuiApplication::screens())
        connect(screen, &QScreen::geometryChanged, context, cancel);
}

void OverlayController::finish(OverlayResult result)
{
    if (m_isFinished)
        return;
    // Set before the teardown, so that a call arriving while the panels close or the completion
    // runs returns at the check above.
    m_isFinished = true;
    m_screensObserver.reset();
    // The grab goes before the panels, so that its destructor can release the keyboard while the
    // view it was taken for still exists.
    m_keyboardGrab.reset();
    closePanels();
    // Comes last, so the receiver finds the keyboard released and the panels given back.
    if (m_completion)
        m_completion(std::move(result));
}

void OverlayController::closePanels()
{
    // Clears only the guarded pointers, not the views themselves. When the destructor follows
    // finish(), both lists are already empty and this does nothing.
    m_views.clear();
    for (OverlayPanels::Panel& panel : m_panels) {
        if (m_panelSource)
            m_panelSource->giveBack(std::move(panel));
    }
    // Panels that had no place to go back to are deleted with their pointers.
    m_panels.clear();
}

std::optional<GlobalRect> OverlayController::selectionBounds() const
{
    // The bounds are those of the display where the drag began, not of the one now under the
    // cursor.
    return m_selectionSnapshot ? std::optional(m_selectionSnapshot->display.frame) : std::nullopt;
}

std::optional<GlobalRect> OverlayController::selectedRect() const
{
    if (!m_selection || !m_selectionSnapshot)
        return std::nullopt;
    // Worked out anew on each call from the drag and the current modifiers, so a change of Shift,
    // Option or aspect applies without a new drag. The modulo in keyDown() keeps m_aspect in range
    // for at().
    return m_selection->rect(m_isSquare, m_isFromCenter, m_selectionSnapshot->display.frame,
                             AspectPreset::all().at(m_aspect).ratio);
}

std::optional<WindowInfo> OverlayController::windowAt(std::optional<GlobalPoint> point) const
{
    return point ? WindowPicking::window(*point, m_windows) : std::nullopt;
}

kestrin::FloatingPanel* OverlayController::panelAt(GlobalPoint point) const
{
    for (qsizetype i = 0; i < m_views.size(); ++i) {
        if (m_views[i] && m_views[i]->snapshot().display.frame.contains(point))
            return m_panels[size_t(i)].get();
    }
    return nullptr;
}

void OverlayController::mouseMoved(GlobalPoint to)
{
    if (m_isFinished)
        return;
    m_cursor = to;
    // In area mode the hovered window is left as it was; keyDown() looks it up again when Space
    // switches to window mode.
    if (m_mode == OverlayMode::window)
        m_hoveredWindow = windowAt(to);
    refresh();
}

void OverlayController::mouseDown(GlobalPoint at)
{
    if (m_isFinished)
        return;
    m_cursor = at;
    // A picked window keeps the focus until it is captured.
    if (m_activatesOnClick && m_mode != OverlayMode::window
        && QGuiApplication::applicationState() != Qt::ApplicationActive) {
        if (kestrin::FloatingPanel* panel = panelAt(at))
            panel->activateWindow();
        // Read right after the request. Activation on X11 arrives as a later event, so false here
        // does not mean that it was refused.
        const bool active = QGuiApplication::applicationState() == Qt::ApplicationActive;
        m_log.info(QStringLiteral("Activated on click: ") + (active ? QStringLiteral("true") : QStringLiteral("false")));
    }
    // In window mode a press picks nothing; mouseUp() decides on release.
    if (m_mode == OverlayMode::window)
        return;
    const auto snapshot = std::find_if(m_snapshots.cbegin(), m_snapshots.cend(),
                                       [&](const DisplaySnapshot& s) { return s.display.frame.contains(at); });
    // A press outside every snapshot leaves this empty. selectedRect() is then empty too, so
    // canFinishArea() is false and the release drops the selection.
    m_selectionSnapshot = snapshot == m_snapshots.cend() ? std::nullopt : std::optional(*snapshot);
    m_selection = AreaSelection(at);
    refresh();
}

void OverlayController::mouseDragged(GlobalPoint to, bool shift, bool option)
{
    if (m_isFinished)
        return;
    m_cursor = to;
    m_isSquare = shift;
    m_isFromCenter = option;
    if (m_selection)
        m_selection->update(to, m_isMoving, selectionBounds());
    refresh();
}

void OverlayController::mouseUp(GlobalPoint at)
{
    if (m_isFinished)
        return;
    if (m_mode == OverlayMode::window) {
        // Picks the window under the release point, not the hovered one. A release over no window
        // leaves the overlay open.
        if (const auto window = windowAt(at))
            finish(OverlayResult::window(*window));
        return;
    }
    // The release point is taken in first, so the distance test below judges the whole drag.
    if (m_selection)
        m_selection->update(at, m_isMoving, selectionBounds());
    if (canFinishArea()) {
        finishArea();
        return;
    }
    // A click or a short drag selects nothing; the overlay stays.
    m_selection.reset();
    m_selectionSnapshot.reset();
    refresh();
}

bool OverlayController::canFinishArea() const
{
    // Also guards the unchecked dereferences in finishArea(), which must be called only after this
    // returned true.
    return m_selection && m_selection->dragDistance() >= minimumDrag && selectedRect() && m_selectionSnapshot;
}

void OverlayController::finishArea()
{
    finish(OverlayResult::area(*selectedRect(), *m_selectionSnapshot));
}

void OverlayController::keyDown(int key, bool isRepeat, bool shift, bool command)
{
    if (m_isFinished)
        return;
    // A selection exists only between press and release, because mouseUp() either finishes or
    // drops it. Return, the arrows and Space as the move key therefore work during a drag.
    switch (key) {
    case KeyCode::returnKey:
    case KeyCode::enter:
        if (canFinishArea())
            finishArea();
        return;
    case KeyCode::escape:
        finish(OverlayResult::cancelled());
        return;
    case KeyCode::leftArrow:
    case KeyCode::rightArrow:
    case KeyCode::downArrow:
    case KeyCode::upArrow:
        // Shift+Left moves by {-10, 0} and Left alone by {-1, 0}; with Command the same step
        // resizes instead.
        if (m_selection)
            nudge(key, shift ? 10 : 1, command);
        return;
    case KeyCode::space:
        if (m_selection) {
            // Key repeats only set the flag again here. In the branch below they are ignored, or
            // holding Space would flip the mode back and forth.
            m_isMoving = true;
        } else if (!isRepeat) {
            m_mode = m_mode == OverlayMode::area ? OverlayMode::window : OverlayMode::area;
            m_hoveredWindow = windowAt(m_cursor);
            refresh();
        }
        return;
    case KeyCode::tab:
        if (!m_selection && !isRepeat)
            jumpToNextDisplay();
        return;
    case KeyCode::keyA:
        if (m_mode == OverlayMode::area && !isRepeat) {
            // Steps through the presets and wraps from the last index to 0.
            m_aspect = int((m_aspect + 1) % AspectPreset::all().size());
            refresh();
        }
        return;
    default:
        return;
    }
}

void OverlayController::keyUp(int key)
{
    // Needs no refresh: the flag only decides how the next update() treats the pointer's movement.
    if (key == KeyCode::space)
        m_isMoving = false;
}

void OverlayController::modifiersChanged(bool shift, bool option)
{
    if (m_isFinished)
        return;
    m_isSquare = shift;
    m_isFromCenter = option;
    // Redraws at once, so pressing Shift reshapes a standing drag without waiting for the pointer
    // to move.
    refresh();
}

void OverlayController::nudge(int key, double step, bool resizing)
{
    if (!m_selection)
        return;
    // Vertical coordinates grow downwards, so Down is the positive step.
    Size by;
    switch (key) {
    case KeyCode::leftArrow:
        by = {-step, 0};
        break;
    case KeyCode::rightArrow:
        by = {step, 0};
        break;
    case KeyCode::downArrow:
        by = {0, step};
        break;
    case KeyCode::upArrow:
        by = {0, -step};
        break;
    default:
        return;
    }
    m_selection->nudge(by, resizing, selectionBounds());
    refresh();
}

void OverlayController::jumpToNextDisplay()
{
    if (m_snapshots.size() < 2)
        return;
    // Used when the cursor is unknown or on no display; index 1 exists because of the check above.
    // Otherwise the display after the cursor's is taken, wrapping round: with three displays and
    // the cursor on index 2, (2 + 1) % 3 gives 0.
    qsizetype next = 1;
    if (m_cursor) {
        const auto on = std::find_if(m_snapshots.cbegin(), m_snapshots.cend(),
                                     [&](const DisplaySnapshot& s) { return s.display.frame.contains(*m_cursor); });
        if (on != m_snapshots.cend())
            next = (std::distance(m_snapshots.cbegin(), on) + 1) % m_snapshots.size();
    }
    const GlobalRect frame = m_snapshots.at(next).display.frame;
    const GlobalPoint centre{frame.midX(), frame.midY()};
    if (m_moveCursor)
        m_moveCursor(centre);
    // Called directly, so the cursor state and the views follow even when no cursor mover is set.
    mouseMoved(centre);
}

void OverlayController::refresh()
{
    for (const QPointer<OverlayView>& view : std::as_const(m_views)) {
        if (view)
            view->refresh();
    }
}

QList<kestrin::FloatingPanel*> OverlayController::panels() const
{
    QList<kestrin::FloatingPanel*> result;
    for (const auto& panel : m_panels)
        result.append(panel.get());
    return result;
}

QList<OverlayView*> OverlayController::views() const
{
    QList<OverlayView*> result;
    // An entry is null when its view has been deleted; it is kept so that the positions still
    // match panels().
    for (const QPointer<OverlayView>& view : m_views)
        result.append(view.data());
    return result;
}

void OverlayController::viewPainted(const OverlayView* view)
{
    // Each view counts once, however often it paints. With two views the first paint makes 1 of 2
    // and the other view's first paint emits painted(); later paints return here, so the signal is
    // not repeated.
    if (m_isFinished || m_painted.contains(view))
        return;
    m_painted.append(view);
    if (m_painted.size() == m_views.size())
        emit painted();
}

} // namespace tarnwick
