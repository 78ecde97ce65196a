#include "Tarnwick/CaptureUI/CaptureCoordinator.h"

#include "Tarnwick/CaptureUI/CaptureFeedback.h"
#include "Tarnwick/CaptureUI/OverlayController.h"
#include "Tarnwick/CaptureUI/OverlayPanels.h"
#include "Tarnwick/Core/Geometry/CoordinateSpace.h"
#include "Tarnwick/Platform/Storage/SettingsStore.h"
#include "Tarnwick/Platform/System/PermissionChecking.h"
#include "Tarnwick/Platform/X11/DisplayProviding.h"
#include "Tarnwick/Platform/X11/ScreenCapturing.h"
#include "Tarnwick/Platform/X11/WindowListing.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QUrl>

namespace tarnwick {

namespace {

// Whether the user's file is left for the save panel.
bool asksForName(CaptureFollowUp followUp, const ScreenshotSettings& settings)
{
    switch (followUp) {
    case CaptureFollowUp::copy:
        return false;
    case CaptureFollowUp::save:
        return settings.askFileName;
    default:
        return settings.askFileName && settings.saveToFile;
    }
}

// The library copies the picture once it is encoded: a failure to render or encode it
// leaves nothing on the clipboard.
bool reachedClipboard(const CaptureError& error)
{
    return error.kind() != CaptureError::Kind::encodingFailed && error.kind() != CaptureError::Kind::processingFailed;
}

} // namespace

CaptureCoordinator::CaptureCoordinator(CaptureServices services, SettingsStore& settings, CaptureDelivering& library,
                                       PermissionMissing onPermissionMissing, CapturePrompts prompts)
    : m_services(std::move(services))
    , m_settings(settings)
    , m_library(library)
    , m_onPermissionMissing(std::move(onPermissionMissing))
    , m_prompts(std::move(prompts))
    , m_overlayPanels(std::make_unique<OverlayPanels>())
{ }

CaptureCoordinator::~CaptureCoordinator() = default;

void CaptureCoordinator::setBusy(bool busy)
{
    if (busy == m_isBusy)
        return;
    m_isBusy = busy;
    emit busyChanged(busy);
}

void CaptureCoordinator::start(CaptureMode mode, CaptureFollowUp followUp)
{
    Q_ASSERT(QThread::currentThread() == qApp->thread());
    if (m_isBusy) {
        // Said at the default level: on a busy machine a capture can take seconds, and presses
        // meanwhile would otherwise seem lost.
        m_log.info(QStringLiteral("Capture ") + rawValue(mode) + QStringLiteral(" ignored: another one is running"));
        return;
    }
    if (!m_services.permissions().isScreenCaptureGranted()) {
        if (m_onPermissionMissing)
            m_onPermissionMissing();
        return;
    }
    setBusy(true);
    const auto route = PostCaptureRoute::resolve(followUp, m_settings.screenshot().afterCapture);
    const bool opensEditor = route == PostCaptureRoute::editor();
    // Runs on by itself; the task ends by clearing the busy mark.
    [[maybe_unused]] const auto task = run(mode, followUp, opensEditor);
}

void CaptureCoordinator::prepare()
{
    if (m_isBusy || !m_services.permissions().isScreenCaptureGranted())
        return;
    const QList<DisplayInfo> displays = m_services.displays().displays();
    QList<DisplaySnapshot> snapshots = m_services.capturer().prepareDisplays(displays);
    // The window list's first reading asks the server for its atoms one by one.
    m_services.windows().capturableWindows();
    if (!snapshots.isEmpty()) {
        // A selection drawn once off the screen, the pointer amid the first display: the
        // crosshair, the loupe and its read-out too. The snapshots' memory goes back with
        // the views.
        const GlobalRect first = snapshots.constFirst().display.frame;
        OverlayController rehearsal(std::move(snapshots), {}, m_services.displays().coordinateSpace(), OverlayMode::area,
                                    OverlayAppearance{true, true}, {});
        rehearsal.prepare(GlobalPoint{first.midX(), first.midY()});
        rehearsal.rehearse(*m_overlayPanels);
    }
    // Screens without a snapshot.
    m_overlayPanels->prepare(QGuiApplication::screens());
}

void CaptureCoordinator::rest()
{
    if (m_isBusy)
        return;
    QList<QSize> pixels;
    for (const QScreen* screen : QGuiApplication::screens())
        pixels.append((QSizeF(screen->geometry().size()) * screen->devicePixelRatio()).toSize());
    if (!restsAt(pixels))
        return;
    m_services.capturer().restDisplays();
    m_overlayPanels->rest();
}

bool CaptureCoordinator::restsAt(const QList<QSize>& screenPixels)
{
    qint64 pixels = 0;
    for (const QSize& size : screenPixels)
        pixels += qint64(size.width()) * qint64(size.height());
    return pixels <= restingPixelLimit;
}

bool CaptureCoordinator::isPreparing() const
{
    return m_overlayPanels->isShowingOffscreen();
}

QCoro::Task<> CaptureCoordinator::run(CaptureMode mode, CaptureFollowUp requested, bool opensEditor)
{
    auto capturing = capture(mode, opensEditor);
    Step step = co_await capturing;
    if (!step) {
        captureFailed(mode, step.error());
    } else if (step.value()) {
        auto delivering = deliver(std::move(*step.value()), requested);
        co_await delivering;
        // The picture just delivered may stay in use (an editor, a pin) with the memory it was
        // read into: the next capture's is readied now, not while the user waits for it. Not
        // after a cancelled one, whose snapshots are still on their way back to the pool.
        m_services.capturer().readyDisplays(m_services.displays().displays());
    }
    setBusy(false);
}

void CaptureCoordinator::captureFailed(CaptureMode mode, const CaptureError& error)
{
    m_log.error(QStringLiteral("Capture ") + rawValue(mode) + QStringLiteral(" failed: ") + AppLog::describe(error),
                AppLog::reportPolicy(error));
    if (error.kind() == CaptureError::Kind::permissionDenied) {
        if (m_onPermissionMissing)
            m_onPermissionMissing();
        return;
    }
    CaptureFeedback::captureFailed(error);
}

QCoro::Task<> CaptureCoordinator::deliver(Taken taken, CaptureFollowUp requested)
{
    const CaptureFollowUp followUp = taken.followUp.value_or(requested);
    const ScreenshotSettings settings = m_settings.screenshot();
    const auto route = PostCaptureRoute::resolve(followUp, settings.afterCapture);
    if (!route) {
        if (m_onRecognizeText)
            m_onRecognizeText(taken.image.image);
        co_return;
    }
    const CaptureStorage storage = PostCaptureRoute::storage(followUp, settings.copyToClipboard, settings.saveToFile);
    const bool ask = asksForName(followUp, settings);
    auto delivering = m_library.deliver(std::move(taken.image), storage.copy, storage.save && !ask);
    CaptureResult<Delivery> delivered = co_await delivering;
    if (!delivered) {
        const CaptureError& error = delivered.error();
        m_log.error(QStringLiteral("Storing the capture failed: ") + AppLog::describe(error), AppLog::reportPolicy(error));
        CaptureFeedback::historyFailed(error, storage.copy && reachedClipboard(error));
        co_return;
    }
    Delivery delivery = std::move(delivered).value();
    // The file panel's save writes from the history copy.
    if (ask && !delivery.historyError) {
        auto asking = saveAskingName(delivery.item, storage.copy);
        delivery.item = co_await asking;
    }
    if (delivery.saveError) {
        const CaptureError& error = *delivery.saveError;
        m_log.error(QStringLiteral("Saving the capture failed: ") + AppLog::describe(error), AppLog::reportPolicy(error));
        if (!delivery.historyError)
            CaptureFeedback::saveFailed(error, storage.copy);
    }
    if (delivery.historyError) {
        const CaptureError& error = *delivery.historyError;
        m_log.error(QStringLiteral("Storing the capture failed: ") + AppLog::describe(error), AppLog::reportPolicy(error));
        CaptureFeedback::historyFailed(error, storage.copy, delivery.item.isSaved());
        // Without the history copy only the user's file is left for a card or a pin to show.
        if (!delivery.item.isSaved())
            co_return;
    }
    if (m_onDelivered)
        m_onDelivered(delivery.item, delivery.thumbnail, *route);
}

QCoro::Task<CaptureItem> CaptureCoordinator::saveAskingName(CaptureItem item, bool copied)
{
    auto asking = m_prompts.askSaveLocation(m_library.suggestedFileName(item), m_library.saveFolder());
    const std::optional<QString> chosen = co_await asking;
    if (!chosen)
        co_return item;
    auto saving = m_library.save(item, QUrl::fromLocalFile(*chosen));
    const CaptureResult<CaptureItem> saved = co_await saving;
    if (!saved) {
        CaptureFeedback::saveFailed(saved.error(), copied);
        co_return item;
    }
    co_return saved.value();
}

QCoro::Task<std::optional<RecordingTarget>> CaptureCoordinator::chooseRecordingTarget(RecordMode mode)
{
    if (m_isBusy)
        co_return std::nullopt;
    if (!m_services.permissions().isScreenCaptureGranted()) {
        if (m_onPermissionMissing)
            m_onPermissionMissing();
        co_return std::nullopt;
    }
    const DisplayProviding& provider = m_services.displays();
    const std::optional<GlobalPoint> cursor = provider.cursorLocation();
    const QList<DisplayInfo> displays = provider.displaysCursorFirst();
    if (mode == RecordMode::fullscreen) {
        std::optional<DisplayInfo> display = cursor ? CoordinateSpace::display(*cursor, displays) : std::nullopt;
        if (!display && !displays.isEmpty())
            display = displays.first();
        if (!display)
            co_return std::nullopt;
        co_return RecordingTarget{RecordingTarget::Display{*display}};
    }
    setBusy(true);
    auto picking = pick(mode == RecordMode::window ? OverlayMode::window : OverlayMode::area, displays, false);
    const CaptureResult<OverlayResult> picked = co_await picking;
    setBusy(false);
    if (!picked) {
        const CaptureError& error = picked.error();
        m_log.error(QStringLiteral("Choosing what to record failed: ") + AppLog::describe(error),
                    AppLog::reportPolicy(error));
        CaptureFeedback::captureFailed(error);
        co_return std::nullopt;
    }
    if (const auto* area = picked.value().asArea())
        co_return RecordingTarget{RecordingTarget::Area{area->rect, area->snapshot.display}};
    if (const auto* window = picked.value().asWindow()) {
        const GlobalRect& frame = window->window.frame;
        co_return RecordingTarget{RecordingTarget::Window{
            window->window, CoordinateSpace::display(GlobalPoint{frame.midX(), frame.midY()}, displays)}};
    }
    co_return std::nullopt;
}

} // namespace tarnwick
