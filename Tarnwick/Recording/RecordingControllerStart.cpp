// The start sequence of a recording: frame and set-up, microphone, countdown, desktop
// cover and the recorder's start.
#include "Tarnwick/Recording/RecordingController.h"

#include "Tarnwick/Desktop/DesktopIconHiding.h"
#include "Tarnwick/Platform/Media/ScreenRecording.h"
#include "Tarnwick/Platform/Storage/SettingsStore.h"
#include "Tarnwick/Recording/RecordingBarShowing.h"
#include "Tarnwick/Recording/RecordingFrameShowing.h"
#include "Tarnwick/Recording/RecordingPresenting.h"
#include "Tarnwick/Recording/RecordingSetupChoosing.h"
#include "Tarnwick/Recording/RecordingStoring.h"
#include "Tarnwick/Recording/RecordingTexts.h"
#include "Tarnwick/SharedUI/Feedback.h"

#include <QCoreApplication>
#include <QPointer>

#include <cmath>

namespace tarnwick {

bool RecordingController::isCurrent(const Attempt& attempt) const
{
    return attempt.number == m_attempt.number && !attempt.token.isCancelled();
}

// A start that ends without a stream. A stale attempt leaves everything to the stop or
// cancel that ended it, and to the newer start that may run.
void RecordingController::endAttempt(const Attempt& attempt)
{
    if (!isCurrent(attempt))
        return;
    closeFrame();
    // Gives up what prepare() readied; nothing runs yet.
    [[maybe_unused]] const auto cancelling = m_recorder.cancel();
    m_status.setPhase(RecordingPhase::idle);
}

QCoro::Task<> RecordingController::begin(RecordingTarget target, Attempt attempt)
{
    auto settingUp = setUp(target, attempt);
    const std::optional<RecordingTarget> chosen = co_await settingUp;
    if (!chosen || !isCurrent(attempt)) {
        endAttempt(attempt);
        co_return;
    }
    m_target = *chosen;
    RecordingSettings settings = m_settings.recording();
    if (settings.recordsMicrophone) {
        auto asking = m_microphoneAccess();
        const bool granted = co_await asking;
        if (!isCurrent(attempt)) {
            endAttempt(attempt);
            co_return;
        }
        if (!granted) {
            // This recording only: the stored choice stays on for the next one.
            settings.recordsMicrophone = false;
            m_presenter.toast(RecordingTexts::withoutMicrophone(), RecordingTexts::withoutMicrophoneDetail(),
                              RecordingTexts::microphoneOffSymbol);
        }
    }
    const std::optional<DisplayInfo> display = chosen->display();
    if (display) {
        auto counting = m_presenter.countdown(int(settings.countdownSeconds), *display, m_space(), attempt.token);
        const bool ran = co_await counting;
        if (!ran || !isCurrent(attempt)) {
            endAttempt(attempt);
            co_return;
        }
    }
    // A window without a display gets no countdown.
    auto starting = startStream(*chosen, settings, attempt);
    co_await starting;
}

std::unique_ptr<RecordingFrameShowing> RecordingController::makeFrame(const RecordingTarget& target)
{
    const CoordinateSpace space = m_space();
    if (const auto* area = std::get_if<RecordingTarget::Area>(&target.value)) {
        auto frame = m_presenter.makeFrame(area->rect, area->on.frame, space);
        if (frame)
            frame->setAdjustable(true);
        return frame;
    }
    if (const auto* window = std::get_if<RecordingTarget::Window>(&target.value)) {
        const GlobalRect& rect = window->window.frame;
        return m_presenter.makeFrame(rect, window->on ? window->on->frame : rect, space);
    }
    return nullptr;
}

namespace {

int nearest(double value)
{
    return int(std::lround(value));
}

GlobalRect sized(const GlobalRect& rect, int width, int height)
{
    return GlobalRect(rect.minX(), rect.minY(), width, height);
}

} // namespace

QCoro::Task<std::optional<RecordingTarget>> RecordingController::setUp(RecordingTarget target, Attempt attempt)
{
    m_frame = makeFrame(target);
    if (m_frame)
        m_frame->show();
    const bool isArea = std::holds_alternative<RecordingTarget::Area>(target.value);
    const GlobalRect rect = target.frame();
    // A typed size resizes the frame from its top-left corner.
    auto onSize = [this, attempt](int width, int height) {
        if (isCurrent(attempt) && m_frame)
            m_frame->propose(sized(m_frame->rect(), width, height));
    };
    std::unique_ptr<RecordingSetupChoosing> panel =
        m_presenter.makeSetup(rect.width(), rect.height(), isArea, m_settings.recording(), onSize);
    if (m_frame) {
        // The set-up follows the frame the user moves or resizes, and shows its size.
        m_frame->setOnChange([this, attempt, display = target.display()](const GlobalRect& changed) {
            if (!isCurrent(attempt) || !m_setupPanel)
                return;
            if (nearest(changed.width()) != m_setupPanel->width())
                m_setupPanel->setWidth(nearest(changed.width()));
            if (nearest(changed.height()) != m_setupPanel->height())
                m_setupPanel->setHeight(nearest(changed.height()));
            m_setupPanel->place(changed, display, m_space());
        });
    }
    // The recorder readies itself while the user decides, so that Record starts at once.
    // That holds the main thread for a moment (the first time it also loads the media
    // plugin), so it waits until the set-up is up and holds the keys: a Return pressed
    // meanwhile waits in the queue instead of going to another window.
    RecordingOptions readied{target, m_settings.recording(), {}, m_library.newRecordingFile().toLocalFile()};
    panel->setOnReady([this, attempt, readied = std::move(readied)] {
        QMetaObject::invokeMethod(
            this,
            [this, attempt, readied] {
                if (isCurrent(attempt) && m_setupPanel)
                    m_recorder.prepare(readied);
            },
            Qt::QueuedConnection);
    });
    m_setupPanel = panel.get();
    auto choosing = panel->choose(rect, target.display(), m_space());
    const RecordingChoice choice = co_await choosing;
    if (m_setupPanel == panel.get())
        m_setupPanel = nullptr;
    if (m_frame && isCurrent(attempt))
        m_frame->setOnChange({});

    // Kept for the next recording whatever the choice.
    RecordingSettings stored = m_settings.recording();
    panel->apply(stored);
    m_settings.setRecording(stored);

    if (choice == RecordingChoice::cancelled || !isCurrent(attempt))
        co_return std::nullopt;
    if (isArea && m_frame) {
        const GlobalRect now = m_frame->rect();
        if (nearest(now.width()) != panel->width() || nearest(now.height()) != panel->height())
            m_frame->propose(sized(now, panel->width(), panel->height()));
    }
    m_makesGIF = choice == RecordingChoice::gif;
    if (m_frame)
        m_frame->setAdjustable(false);
    if (isArea && m_frame) {
        const auto& area = std::get<RecordingTarget::Area>(target.value);
        co_return RecordingTarget{RecordingTarget::Area{m_frame->rect(), area.on}};
    }
    co_return target;
}

QCoro::Task<> RecordingController::startStream(RecordingTarget target, RecordingSettings settings, Attempt attempt)
{
    bool covered = false;
    if (settings.hideDesktopIcons && !m_desktop.isHidden()) {
        // Icons the user hid stay hidden afterwards: only what this recording covered is
        // uncovered at its end.
        m_desktop.cover(m_settings.history());
        covered = true;
        co_await m_clock.sleeper.sleep(coverDelay);
        if (!isCurrent(attempt)) {
            m_desktop.show();
            co_return;
        }
    }
    RecordingOptions options{target, settings, m_desktop.coverWindowIDs(), m_library.newRecordingFile().toLocalFile()};
    QPointer<RecordingController> self(this);
    // One queued call on the main thread per event; none once we are gone.
    ScreenRecording::Events events = [self](const RecordingEvent& event) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, event] {
                if (self)
                    self->handle(event);
            },
            Qt::QueuedConnection);
    };
    m_streamAttempt = attempt.number;
    auto starting = m_recorder.start(std::move(options), std::move(events));
    const std::optional<CaptureError> failure = co_await starting;
    if (!self)
        co_return;
    if (!isCurrent(attempt)) {
        // Stopped or cancelled meanwhile: this stream must not run on without a frame.
        if (!failure && m_streamAttempt == attempt.number) {
            auto cancelling = m_recorder.cancel();
            co_await cancelling;
        }
        if (covered && self)
            m_desktop.show();
        co_return;
    }
    if (failure) {
        m_log.error(QStringLiteral("Recording failed to start: ") + AppLog::describe(*failure),
                    AppLog::reportPolicy(*failure));
        if (covered)
            m_desktop.show();
        closeFrame();
        m_status.setPhase(RecordingPhase::idle);
        failed(QStringLiteral("Record"), *failure, RecordingTexts::couldNotStart());
        co_return;
    }
    m_coveredDesktop = covered;
    m_status.setMicrophoneLevel(settings.recordsMicrophone ? std::optional<float>(0) : std::nullopt);
    m_status.setPhase(RecordingPhase::recording);
    m_banked = RecordingClock::Instant(0);
    m_runningSince = m_clock.now();
    m_silentSince = m_runningSince;
    startClock();
    m_panel = m_presenter.makeBar(m_status, [self](RecordingCommand command) {
        if (self)
            self->perform(command);
    });
    if (m_panel)
        m_panel->show(target, m_space());
}

void RecordingController::failed(const QString& action, const CaptureError& error, const QString& message,
                                 const QString& detail)
{
    m_log.error(action + QStringLiteral(" failed: ") + AppLog::describe(error), AppLog::reportPolicy(error));
    m_presenter.toast(message, detail, Feedback::warningSymbol);
}

} // namespace tarnwick
