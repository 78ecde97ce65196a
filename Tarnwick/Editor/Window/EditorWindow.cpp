/*
 * Assembles an editor window around the session it owns and keeps bars, canvas and autosave in
 * step with that session. Most session signals only set a pending flag and queue one task, which
 * lays out the canvas, may grow the window, syncs the bars and schedules an autosave.
 * Magnification changes skip that queue. The zoom commands all end in setMagnification, which
 * clamps the value before the canvas gets it. present() sizes, shows and focuses the window, and
 * an accepted close writes the edit data before the owner's callback runs.
 */
#include "Tarnwick/Editor/Window/EditorWindow.h"

#include "KestrinKit/KestrinSystem/AppWindows.h"
#include "KestrinKit/KestrinSystem/Sleeper.h"
#include "KestrinKit/KestrinSystem/Toast.h"
#include "KestrinKit/KestrinSystem/X11Session.h"
#include "Tarnwick/Editor/Canvas/CanvasInteraction.h"
#include "Tarnwick/Editor/Canvas/CanvasView.h"
#include "Tarnwick/Editor/Canvas/PictureInteraction.h"
#include "Tarnwick/Editor/Session/EditorText.h"
#include "Tarnwick/Editor/Session/ToolStyleStore.h"
#include "Tarnwick/Editor/Styles/Bars/BottomBar.h"
#include "Tarnwick/Editor/Styles/Bars/DragHandle.h"
#include "Tarnwick/Editor/Styles/Bars/EditorToolbarController.h"
#include "Tarnwick/Editor/Styles/PictureBars/CropBar.h"
#include "Tarnwick/Editor/Styles/PictureBars/PictureBar.h"
#include "Tarnwick/Editor/Styles/PictureBars/PictureBarPlacement.h"
#include "Tarnwick/Editor/Styles/PictureBars/PictureToolbarController.h"
#include "Tarnwick/Editor/Window/WindowFitting.h"
#include "Tarnwick/EditorModel/Geometry/AnnotationGeometry.h"
#include "Tarnwick/SharedUI/Feedback.h"
#include "Tarnwick/SharedUI/SymbolIcon.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tarnwick {

namespace {

QRectF qRect(const Rect& rect)
{
    const Rect r = rect.standardized();
    return QRectF(r.x, r.y, r.width, r.height);
}

} // namespace

// The order of the steps matters: the toolbar controller exists before buildContent places its
// toolbar, and the picture bars come after it because they need the container, canvas and bottom
// bar. observe() comes last, so no signal reaches a half-built window.
EditorWindow::EditorWindow(std::unique_ptr<EditorSession> session, Services services, OnClose onClose)
    : m_session(std::move(session))
    , m_library(services.library)
    , m_sleeper(services.sleeper)
    , m_onClose(std::move(onClose))
{
    const std::optional<CaptureItem>& item = m_session->item();
    setWindowTitle(item && item->record.windowTitle && !item->record.windowTitle->isEmpty() ? *item->record.windowTitle
                                                                                           : editorText("Editor"));
    // Closing only hides the window. closeEvent hands the live object to m_onClose, so Qt must not
    // delete it by itself.
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(900, 640);

    // Autosave is made before the bottom bar exists, hence the null check in the preview hook.
    // Both hooks capture a bare this, which holds because the destructor drops autosave first.
    m_autosave = std::make_unique<EditorAutosave>(
        *m_session, m_library, m_sleeper,
        EditorAutosave::Hooks{[this] { return busy(); },
                              [this](const QImage& image) {
                                  if (m_bottomBar)
                                      m_bottomBar->dragHandle().setPreview(image);
                              }});
    // Seeded so that the first observation does not take the starting tool for a change.
    m_lastTool = m_session->tool();
    m_toolbarController = std::make_unique<EditorToolbarController>(*m_session, services.resources);
    buildContent();
    installPictureBars(services.resources);
    m_menu = std::make_unique<EditorMenu>(*m_canvas, *this, services.shortcuts);
    m_menu->populate(*menuBar());
    installHooks();
    setMinimumSize(std::max(WindowFitting::minimumWidth, int(std::ceil(m_bottomBar->minimumSizeHint().width()))),
                   WindowFitting::minimumHeight);
    observe();
}

// Child widgets would otherwise die in the QWidget base destructor, after m_session is gone, while
// canvas and bars still refer to it. They are therefore deleted by hand here, the menu ahead of
// the canvas it was built on.
EditorWindow::~EditorWindow()
{
    // Everything that looks into the session goes before it.
    m_autosave.reset();
    m_menu.reset();
    m_toolbarController.reset();
    delete m_pictureToolbar;
    m_pictureToolbarController.reset();
    // takeCentralWidget gives up ownership, so the delete is ours. It takes the canvas, bottom
    // bar, crop bar and picture bar along, as all of them live inside the container.
    delete takeCentralWidget();
}

void EditorWindow::buildContent()
{
    m_container = new QWidget;
    auto* column = new QVBoxLayout(m_container);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_canvas = new CanvasView(*m_session);
    column->addWidget(m_canvas, 1);

    // The crop bar takes the bottom bar's place, centred where it was.
    auto* bottom = new QWidget;
    // A single cell: setCropBar later puts the crop bar into the same place (0, 0), and only one
    // of the two is shown at a time. setCropBar casts this layout to QGridLayout, so the two must
    // change together.
    auto* grid = new QGridLayout(bottom);
    grid->setContentsMargins(0, 0, 0, 0);
    // The actions hold a QPointer, so one that fires after the window is gone does nothing, and
    // the drag action then answers with no file.
    m_bottomBar = new BottomBar(*m_session,
                                EditorActions{[self = QPointer(this)] {
                                                  if (self)
                                                      self->copy(false);
                                              },
                                              [self = QPointer(this)] {
                                                  if (self)
                                                      self->save();
                                              },
                                              [self = QPointer(this)] {
                                                  if (self)
                                                      self->pinToScreen();
                                              },
                                              [self = QPointer(this)]() -> std::optional<QString> {
                                                  return self ? self->dragFile() : std::nullopt;
                                              }});
    grid->addWidget(m_bottomBar, 0, 0);
    column->addWidget(bottom);
    m_bottomBar->onZoom = [this] { toggleZoom(); };
    setCentralWidget(m_container);

    if (QToolBar* toolbar = m_toolbarController->toolbar()) {
        toolbar->setMovable(false);
        addToolBar(Qt::TopToolBarArea, toolbar);
    }
}

void EditorWindow::installPictureBars(StyleResources& resources)
{
    m_pictureToolbarController = std::make_unique<PictureToolbarController>(*m_session, resources);
    setPictureToolbar(m_pictureToolbarController->toolbar());
    setCropBar(new CropBar(*m_session));
    auto* bar = new PictureBar(*m_session, resources);
    // The bar's place is worked out from its size hint, which is read again whenever its content
    // changes.
    connect(bar, &PictureBar::contentChanged, this, [this] { positionPictureBar(); });
    setPictureBar(bar);
}

void EditorWindow::installHooks()
{
    // The session and the controller keep these callbacks, so they look at the window through a
    // QPointer and not through a bare this.
    QPointer<EditorWindow> self(this);
    m_session->announce = [self](const PictureNotice& notice) {
        if (self)
            self->announce(notice);
    };
    m_session->escapeWithNothingToCancel = [self] {
        // An unset std::function throws when called, so it is tested first. By default
        // escapeCloses answers false and Escape leaves the window open.
        if (self && self->escapeCloses && self->escapeCloses())
            self->close();
    };
    m_session->showStylePopover = [self] {
        if (self)
            self->m_toolbarController->showStylePopover();
    };
    // Gives a popover a place in viewport coordinates: the bounds of the single selected mark, or
    // else a spot near the top middle. In a viewport of 800 by 600 that spot is the 1 by 1
    // rectangle at (399, 8).
    m_toolbarController->fallbackAnchor = [self]() -> std::optional<EditorToolbarController::Anchor> {
        if (!self)
            return std::nullopt;
        CanvasView& canvas = *self->m_canvas;
        if (const std::optional<Annotation> mark = self->m_session->singleSelection()) {
            const QRectF bounds = canvas.toViewport().mapRect(qRect(AnnotationGeometry::bounds(*mark)));
            // toAlignedRect rounds outwards, so the whole mark stays inside the anchor even when
            // zooming gives fractional edges.
            return EditorToolbarController::Anchor{canvas.viewport(), bounds.toAlignedRect()};
        }
        const QRect visible = canvas.viewport()->rect();
        return EditorToolbarController::Anchor{canvas.viewport(), QRect(visible.center().x(), visible.top() + 8, 1, 1)};
    };
}

void EditorWindow::observe()
{
    EditorSession* session = m_session.get();
    for (const auto signal : {&EditorSession::revisionChanged, &EditorSession::documentChanged,
                              &EditorSession::selectionChanged, &EditorSession::toolChanged, &EditorSession::modeChanged,
                              &EditorSession::pictureSelectionChanged, &EditorSession::pictureToolChanged,
                              &EditorSession::fillColorChanged})
        connect(session, signal, this, &EditorWindow::scheduleObservation);
    connect(&session->styleStore(), &ToolStyleStore::stylesChanged, this, &EditorWindow::scheduleObservation);
    // Connected directly and not through the queue, so the picture bar and the shown percentage
    // follow the zoom without waiting for the next task.
    connect(session, &EditorSession::magnificationChanged, this, &EditorWindow::magnificationChanged);
}

// One task per burst of changes.
void EditorWindow::scheduleObservation()
{
    if (m_observationPending)
        return;
    m_observationPending = true;
    // The queued call runs from the event loop, after the code that changed the session has
    // returned. An edit that emits documentChanged, revisionChanged and selectionChanged thus
    // costs one task, which sees the final state. Qt drops the call if the window dies first.
    QMetaObject::invokeMethod(this, &EditorWindow::observationTask, Qt::QueuedConnection);
}

void EditorWindow::observationTask()
{
    // Cleared before the work, so a change made during this pass queues another one instead of
    // being lost.
    m_observationPending = false;
    const Rect before = m_canvas->laidOut() ? m_canvas->laidOut()->rect : m_session->displayRect();
    m_canvas->layoutCanvas();
    const Rect after = m_canvas->laidOut() ? m_canvas->laidOut()->rect : m_session->displayRect();
    const EditorTool tool = m_session->tool();
    // Only a canvas that changed under the same tool grows the window. m_lastTool still holds the
    // tool of the previous pass, because toolChanged updates it further down; calling that first
    // would make this comparison always true.
    if (m_lastTool == tool && tool != EditorTool::crop && before != after)
        growWindow(before, after);
    m_toolbarController->sync();
    m_bottomBar->sync();
    toolChanged();
    pictureStateChanged();
    m_autosave->schedule();
}

void EditorWindow::toolChanged()
{
    const EditorTool tool = m_session->tool();
    // Only crossing the border of crop counts: between two other tools both sides are false and
    // nothing is swapped or zoomed.
    if (m_lastTool && (*m_lastTool == EditorTool::crop) != (tool == EditorTool::crop)) {
        const bool cropping = tool == EditorTool::crop;
        // With no crop bar installed the bottom bar stays, so the window is never left without
        // one.
        if (m_cropBar) {
            m_cropBar->setVisible(cropping);
            m_bottomBar->setVisible(!cropping);
        }
        // Swapping the bars can change the canvas height. The layout is applied now because the
        // fitting below reads the viewport size.
        m_container->layout()->activate();
        m_canvas->layoutCanvas();
        // Entering or leaving crop shows the whole canvas, never above 100 %.
        setMagnification(std::min(fittingMagnification(), 1.0));
    }
    m_lastTool = tool;
}

void EditorWindow::pictureStateChanged()
{
    const EditorMode mode = m_session->mode();
    // m_shownMode starts as marks, so the toolbars are switched only when the mode differs from
    // the one last shown. Installing a toolbar sets its first visibility in setPictureToolbar.
    if (mode != m_shownMode) {
        m_shownMode = mode;
        const bool picture = mode == EditorMode::picture;
        if (QToolBar* marks = m_toolbarController->toolbar())
            marks->setVisible(!picture);
        if (m_pictureToolbar)
            m_pictureToolbar->setVisible(picture);
        m_toolbarController->sync();
    }
    if (m_pictureToolbarController && mode == EditorMode::picture)
        m_pictureToolbarController->sync();
    // Another tool or mode takes the loupe away at once, not at the next move of the pointer.
    if (mode != EditorMode::picture || m_session->pictureTool() != PictureTool::eyedropper)
        m_canvas->hideLoupe();
    positionPictureBar();
}

// Collects the geometry in the container's coordinates and leaves the decision to the free
// function of the same name. No position means that the bar is hidden.
void EditorWindow::positionPictureBar()
{
    if (!m_pictureBar)
        return;
    PictureBarRoom room;
    room.pictureMode = m_session->mode() == EditorMode::picture;
    room.showsWithoutSelection = PictureBar::showsWithoutSelection(*m_session);
    if (const std::optional<Rect> selection = m_session->pictureSelectionRect()) {
        // Two steps: from the canvas to its viewport, then by the viewport's offset inside the
        // container, where the bar lives. A selection at (40, 30) in a viewport offset by (1, 1)
        // lands at (41, 31).
        room.selection = m_canvas->toViewport().mapRect(qRect(*selection))
                             .translated(m_canvas->viewport()->mapTo(m_container, QPoint(0, 0)));
    }
    room.scrollView = m_canvas->geometry();
    room.bar = m_pictureBar->sizeHint();
    // The qualified name is needed: inside the class a plain call would find the member function,
    // which takes no arguments.
    const std::optional<QRect> at = tarnwick::positionPictureBar(room);
    if (!at) {
        m_pictureBar->hide();
        return;
    }
    m_pictureBar->setGeometry(*at);
    m_pictureBar->show();
    // The bar lies in no layout and overlaps the canvas, its sibling, so it has to be put on top.
    m_pictureBar->raise();
}

// Runs from the session's signal and directly from setMagnification. It reads the current state
// each time, so a second run for the same zoom gives the same result.
void EditorWindow::magnificationChanged()
{
    positionPictureBar();
    m_bottomBar->show(m_session->magnification());
}

double EditorWindow::fittingMagnification() const
{
    // Before the first layout there is no stored one, so an equivalent is made from the display
    // rectangle. The cap at 100 % on a switch to or from crop is applied by toolChanged, not here.
    const CanvasLayout layout =
        m_canvas->laidOut().value_or(CanvasLayout::make(m_session->displayRect(), m_canvas->margin(), m_session->scale()));
    return WindowFitting::fitting(QSizeF(m_canvas->viewport()->size()), QSizeF(layout.size.width, layout.size.height));
}

void EditorWindow::setMagnification(double magnification)
{
    m_canvas->setMagnification(WindowFitting::clamped(magnification));
    magnificationChanged();
}

void EditorWindow::zoomIn()
{
    setMagnification(WindowFitting::zoomedIn(m_canvas->magnification()));
}

void EditorWindow::zoomOut()
{
    setMagnification(WindowFitting::zoomedOut(m_canvas->magnification()));
}

void EditorWindow::actualSize()
{
    setMagnification(1);
}

void EditorWindow::zoomToFit()
{
    setMagnification(fittingMagnification());
}

void EditorWindow::toggleZoom()
{
    setMagnification(WindowFitting::toggled(m_canvas->magnification(), fittingMagnification()));
}

// Sizes the window first and zooms second, since the magnification is applied around the centre of
// a viewport that must already have its final size.
void EditorWindow::fitWindowToImage()
{
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    m_canvas->layoutCanvas();
    const CanvasLayout canvas =
        m_canvas->laidOut().value_or(CanvasLayout::make(m_session->displayRect(), m_canvas->margin(), m_session->scale()));
    const WindowFitting::Opening opening =
        WindowFitting::opening(QSizeF(canvas.size.width, canvas.size.height), screen->availableGeometry(),
                               m_toolbarController->requiredWindowWidth(), minimumHeight());
    // The minimum wins in each direction separately: an opening of 500 by 700 with a minimum of
    // 640 by 480 becomes 640 by 700.
    resize(opening.contentSize.expandedTo(minimumSize()));
    // The canvas's viewport takes its size now: the zoom keeps its centre.
    layout()->activate();
    m_container->layout()->activate();
    setMagnification(opening.magnification);
    const QRect visible = screen->availableGeometry();
    // On an available area of 1920 by 1040 at the origin the centre is (959, 519), so a window of
    // 900 by 640 moves to (509, 199).
    move(visible.center() - QPoint(width() / 2, height() / 2));
}

void EditorWindow::growWindow(const Rect& before, const Rect& after)
{
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // A hidden window is left alone; present() fits it to the picture before showing it.
    if (!screen || !isVisible())
        return;
    // Turns picture pixels into window points. At magnification 1 and scale 2 this is 0.5, so 40
    // more pixels ask for 20 points.
    const double pointsPerPixel = m_canvas->magnification() / m_session->scale();
    const auto frame = WindowFitting::grown(geometry(), before, after, pointsPerPixel,
                                            QSizeF(m_canvas->viewport()->size()), screen->availableGeometry());
    if (frame)
        setGeometry(*frame);
}

void EditorWindow::present()
{
    fitWindowToImage();
    bringToFront();
    m_canvas->setFocus(Qt::OtherFocusReason);
    m_autosave->schedule();
}

void EditorWindow::bringToFront()
{
    kestrin::AppWindows::track(this);
    // Set before show(), so that a window not yet on screen is mapped with the state already in
    // place.
    setFloating(true);
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
    // Each call starts a new turn. If a second call makes it 2 during the first wait, the first
    // task wakes with turn 1, finds a mismatch and leaves the window floating for the second to
    // end.
    [[maybe_unused]] auto floating = floatAWhile(QPointer(this), ++m_floatTurn);
}

// Static, with a QPointer, because the window may be destroyed during either wait; self is tested
// again after each one.
QCoro::Task<> EditorWindow::floatAWhile(QPointer<EditorWindow> self, quint64 turn)
{
    kestrin::Sleeper& sleeper = self->m_sleeper;
    QCoro::Task<> activating = kestrin::AppWindows::activate(self.data());
    co_await activating;
    if (!self)
        co_return;
    QCoro::Task<> waiting = sleeper.sleep(floatingTime);
    co_await waiting;
    if (self && self->m_floatTurn == turn)
        self->setFloating(false);
}

// The window manager's "above" state: Qt would remap the window to change its flags.
void EditorWindow::setFloating(bool floating)
{
    if (floating == m_floating)
        return;
    // Recorded even without an X11 connection, so isFloating() and the check above work there too.
    m_floating = floating;
    if (!kestrin::X11Session::connection())
        return;
    const auto window = xcb_window_t(winId());
    // Until a window is mapped its state property is written directly. Once it is mapped, the
    // window manager owns the state and has to be asked through a message to the root window.
    if (!isVisible()) {
        if (floating)
            kestrin::X11Session::addStatesBeforeMapping(window, {QByteArrayLiteral("_NET_WM_STATE_ABOVE")});
        else
            kestrin::X11Session::removeProperty(window, "_NET_WM_STATE");
        return;
    }
    // The _NET_WM_STATE request: 1 adds and 0 removes, then the state, no second state, and 1 for
    // a normal application as the source.
    const uint32_t data[5] = {floating ? 1u : 0u, kestrin::X11Session::atom("_NET_WM_STATE_ABOVE"), 0, 1, 0};
    kestrin::X11Session::sendToRoot(window, "_NET_WM_STATE", data);
}

void EditorWindow::changeEvent(QEvent* event)
{
    // Gaining or losing the focus ends the floating early. The new turn number also makes the
    // pending timer in floatAWhile do nothing.
    if (event->type() == QEvent::ActivationChange && isVisible()) {
        ++m_floatTurn;
        setFloating(false);
    }
    QMainWindow::changeEvent(event);
}

void EditorWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    positionPictureBar();
}

void EditorWindow::closeEvent(QCloseEvent* event)
{
    QMainWindow::closeEvent(event);
    // A refused close changes nothing, and m_closed lets the save and the callback run only once.
    // The callback comes last because the owner may let go of the window in it.
    if (!event->isAccepted() || m_closed)
        return;
    m_closed = true;
    ++m_floatTurn;
    m_autosave->saveNow(true);
    if (m_onClose)
        m_onClose(*this);
}

// Autosave asks this through its hook: true while a text is being edited or either canvas
// interaction is under way.
bool EditorWindow::busy() const
{
    return m_session->editingTextID() || !m_canvas->interaction().isIdle() || !m_canvas->pictureInteraction().isIdle();
}

void EditorWindow::toast(const QString& title, const QString& symbol)
{
    kestrin::Toast::show(title, {}, symbol, SymbolIcon::icon(symbol, Qt::black));
}

void EditorWindow::announce(const PictureNotice& notice)
{
    switch (notice.kind) {
    case PictureNotice::Kind::copied:
        toast(editorText("Copied"), doneSymbol);
        break;
    case PictureNotice::Kind::nothingToPaste:
        toast(editorText("No image on the clipboard"), QStringLiteral("photo"));
        break;
    case PictureNotice::Kind::failed:
        Feedback::failed(notice.operation, CaptureError::processingFailed(), m_log,
                         editorText("Could not prepare the image"));
        break;
    case PictureNotice::Kind::tooLarge:
        toast(editorText("The picture is too large to paste"), Feedback::warningSymbol);
        break;
    }
}

bool EditorWindow::canPerform(WindowCommand command) const
{
    switch (command) {
    case WindowCommand::save:
        // save() checks the same flag itself, since the bottom bar calls it without asking here.
        return !m_saving;
    case WindowCommand::quit:
        return bool(performAction);
    default:
        return true;
    }
}

void EditorWindow::perform(WindowCommand command)
{
    switch (command) {
    case WindowCommand::close:
        close();
        break;
    case WindowCommand::save:
        save();
        break;
    case WindowCommand::saveAs:
        saveAs();
        break;
    case WindowCommand::exportProject:
        exportProject();
        break;
    case WindowCommand::copyImage:
        copy(false);
        break;
    case WindowCommand::copyAndClose:
        copy(true);
        break;
    case WindowCommand::pin:
        pinToScreen();
        break;
    case WindowCommand::zoomIn:
        zoomIn();
        break;
    case WindowCommand::zoomOut:
        zoomOut();
        break;
    case WindowCommand::zoomToFit:
        zoomToFit();
        break;
    case WindowCommand::actualSize:
        actualSize();
        break;
    case WindowCommand::minimize:
        showMinimized();
        break;
    case WindowCommand::zoom:
        isMaximized() ? showNormal() : showMaximized();
        break;
    case WindowCommand::quit:
        if (performAction)
            performAction(AppAction::quit());
        break;
    }
}

// The window takes the toolbar over and deletes the one before it; null just removes it. The
// visibility is set at once because pictureStateChanged acts only when the mode changes.
void EditorWindow::setPictureToolbar(QToolBar* toolbar)
{
    if (m_pictureToolbar)
        delete m_pictureToolbar;
    m_pictureToolbar = toolbar;
    if (!toolbar)
        return;
    toolbar->setMovable(false);
    addToolBar(Qt::TopToolBarArea, toolbar);
    toolbar->setVisible(m_session->mode() == EditorMode::picture);
}

void EditorWindow::setCropBar(QWidget* bar)
{
    if (m_cropBar)
        delete m_cropBar;
    m_cropBar = bar;
    if (!bar)
        return;
    // Relies on buildContent having put the bottom bar into a widget with a grid layout.
    auto* grid = static_cast<QGridLayout*>(m_bottomBar->parentWidget()->layout());
    grid->addWidget(bar, 0, 0, Qt::AlignCenter);
    const bool cropping = m_session->tool() == EditorTool::crop;
    bar->setVisible(cropping);
    m_bottomBar->setVisible(!cropping);
}

void EditorWindow::setPictureBar(QWidget* bar)
{
    if (m_pictureBar)
        delete m_pictureBar;
    m_pictureBar = bar;
    if (!bar)
        return;
    // Parented to the container without joining its layout, so positionPictureBar alone places it.
    // It stays hidden until that call finds room.
    bar->setParent(m_container);
    bar->hide();
    positionPictureBar();
}

} // namespace tarnwick
