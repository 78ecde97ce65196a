/*
 * Carries a recording through its phases and keeps its time. start() leaves idle and launches the
 * start coroutine; once that reaches recording, runClock() calls tick() at each interval to
 * refresh the elapsed time, the window frame and the silence flag. User commands enter through
 * perform() and recorder events through handle(), and the phase in m_status decides whether a
 * command takes effect. Elapsed time is m_banked plus the span since m_runningSince, which is
 * empty while paused.
 */
#include "Tarnwick/Recording/RecordingController.h"

#include "Tarnwick/Desktop/DesktopIconHiding.h"
#include "Tarnwick/Platform/Media/ScreenRecording.h"
#include "Tarnwick/Recording/RecordingBarShowing.h"
#include "Tarnwick/Recording/RecordingFrameShowing.h"
#include "Tarnwick/Recording/RecordingPresenting.h"
#include "Tarnwick/Recording/RecordingSetupChoosing.h"
#include "Tarnwick/Recording/RecordingTexts.h"

#include <QPointer>

#include <type_traits>

namespace tarnwick {

// The recorder, library, settings, desktop and presenter are held by reference, as is the sleeper
// inside the clock, so they must outlive this object.
RecordingController::RecordingController(ScreenRecording& recorder, RecordingStoring& library, SettingsStore& settings,
                                         DesktopIconHiding& desktop, WindowFrame windowFrame, Space space,
                                         RecordingPresenting& presenter, MicrophoneAccess microphoneAccess,
                                         RecordingClock clock)
    : m_recorder(recorder),
      m_library(library),
      m_settings(settings),
      m_desktop(desktop),
      m_windowFrame(std::move(windowFrame)),
      m_space(std::move(space)),
      m_presenter(presenter),
      m_microphoneAccess(std::move(microphoneAccess)),
      m_clock(std::move(clock))
{
}

RecordingController::~RecordingController()
{
    // Tasks still waiting end quietly: the clock looks for us before each tick, and a start
    // sequence whose token is cancelled writes nothing.
    if (m_clockToken)
        m_clockToken->cancel();
    m_attempt.token.cancel();
}

void RecordingController::start(const RecordingTarget& target)
{
    if (m_status.phase() != RecordingPhase::idle)
        return;
    // Set before begin() is called, because a QCoro task runs at once up to its first suspension;
    // a start() made from there is already turned away.
    m_status.setPhase(RecordingPhase::starting);
    m_target = target;
    // The new number and fresh token make older attempts stale: if attempt 3 wakes while 4 runs,
    // isCurrent() fails for it and endAttempt() leaves the frame and phase alone.
    m_attempt = Attempt{m_attempt.number + 1, CancellationToken()};
    // Runs on by itself; it ends in `recording` or back in `idle`.
    [[maybe_unused]] const auto task = begin(target, m_attempt);
}

void RecordingController::perform(RecordingCommand command)
{
    switch (command) {
    // During the start sequence a stop acts like a cancel, since finish() reads its argument only
    // when recording or paused.
    case RecordingCommand::stop:
        finish(true);
        break;
    case RecordingCommand::pauseOrResume:
        togglePause();
        break;
    case RecordingCommand::restart:
        restart();
        break;
    case RecordingCommand::cancel:
        finish(false);
        break;
    }
}

void RecordingController::togglePause()
{
    switch (m_status.phase()) {
    case RecordingPhase::recording:
        m_recorder.pause();
        // Banked first, so that the time set next includes the stretch that just ended.
        bankRunningTime();
        m_status.setElapsed(m_banked);
        m_status.setPhase(RecordingPhase::paused);
        break;
    case RecordingPhase::paused:
        m_recorder.resume();
        m_runningSince = m_clock.now();
        m_status.setPhase(RecordingPhase::recording);
        break;
    default:
        break;
    }
}

void RecordingController::restart()
{
    const RecordingPhase phase = m_status.phase();
    if (phase != RecordingPhase::recording && phase != RecordingPhase::paused)
        return;
    m_recorder.restart();
    // A restart from pause must also resume the recorder, because the phase ends as recording
    // either way.
    if (phase == RecordingPhase::paused)
        m_recorder.resume();
    m_banked = RecordingClock::Instant(0);
    m_runningSince = m_clock.now();
    m_status.setElapsed(RecordingStatus::Seconds(0));
    m_status.setPhase(RecordingPhase::recording);
}

void RecordingController::bankRunningTime()
{
    // Recording for 10 s banks 10 s; after a 4 s pause and 3 s more, tick() shows 10 + 3 = 13 s.
    // Without a running stretch nothing is added.
    if (m_runningSince)
        m_banked += m_clock.now() - *m_runningSince;
    m_runningSince.reset();
}

void RecordingController::startClock()
{
    // Ends an earlier loop, so that two never tick side by side. The first tick runs inside this
    // call, so m_runningSince must be set beforehand.
    if (m_clockToken)
        m_clockToken->cancel();
    m_clockToken = CancellationToken();
    [[maybe_unused]] const auto task = runClock(*m_clockToken);
}

QCoro::Task<> RecordingController::runClock(CancellationToken token)
{
    // The controller may be gone after a sleep, so the loop tests this guard before touching it
    // again. The sleeper is fetched once, outside the guard.
    QPointer<RecordingController> self(this);
    kestrin::Sleeper& sleeper = m_clock.sleeper;
    // The first tick at once, then one each interval.
    while (!token.isCancelled() && self) {
        self->tick();
        co_await sleeper.sleep(tickInterval);
    }
}

void RecordingController::tick()
{
    const RecordingClock::Instant now = m_clock.now();
    // Ticks go on during a pause; the running part is then zero and the shown time stands still.
    const RecordingClock::Instant running = m_runningSince ? now - *m_runningSince : RecordingClock::Instant(0);
    m_status.setElapsed(m_banked + running);

    if (m_target && m_frame) {
        if (const auto* window = std::get_if<RecordingTarget::Window>(&m_target->value)) {
            // The recorder follows the window by itself; the frame goes with it. A window
            // that is gone leaves the frame where it was.
            const std::optional<GlobalRect> frame = m_windowFrame ? m_windowFrame(window->window.id) : std::nullopt;
            if (frame && *frame != m_frame->rect())
                m_frame->follow(*frame);
        }
    }

    // With the last sound at 10 s, a tick at 15 s does not flag silence and one at 15.25 s does.
    // Sound moves m_silentSince on, and the next tick clears the flag.
    if (m_status.microphoneLevel() && m_status.phase() == RecordingPhase::recording && m_silentSince)
        m_status.setMicrophoneSilent(now - *m_silentSince > silenceLimit);
}

void RecordingController::handle(const RecordingEvent& event)
{
    std::visit(
        [this](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, RecordingEvent::MicrophoneLevel>) {
                // A level queued before the reset would otherwise outlive the recording.
                if (m_status.phase() == RecordingPhase::idle)
                    return;
                m_status.setMicrophoneLevel(e.level);
                if (e.level > silenceLevel)
                    m_silentSince = m_clock.now();
            } else if constexpr (std::is_same_v<E, RecordingEvent::Started>) {
                m_log.info(QStringLiteral("Recording's first frame written"));
            } else if constexpr (std::is_same_v<E, RecordingEvent::Interrupted>) {
                m_log.error(QStringLiteral("Recording interrupted: ") + e.reason, kestrin::ReportPolicy::always);
                const RecordingPhase phase = m_status.phase();
                // finish() leaves these phases at once, so a second interruption is only logged.
                if (phase != RecordingPhase::recording && phase != RecordingPhase::paused)
                    return;
                // What was recorded up to here is kept.
                m_presenter.toast(RecordingTexts::recordingStopped(), e.reason, RecordingTexts::stopSymbol);
                finish(true);
            } else if constexpr (std::is_same_v<E, RecordingEvent::SoundUnavailable>) {
                const bool microphone = e.source == RecordingEvent::SoundUnavailable::Source::microphone;
                m_log.warn((microphone ? QStringLiteral("Recording without the microphone: ")
                                       : QStringLiteral("Recording without the computer's sound: "))
                           + e.reason);
                if (microphone) {
                    // Not recorded, so never flagged as silent.
                    m_status.setMicrophoneLevel(std::nullopt);
                    m_presenter.toast(RecordingTexts::withoutMicrophone(), e.reason, RecordingTexts::microphoneOffSymbol);
                } else {
                    m_presenter.toast(RecordingTexts::withoutSystemSound(), e.reason, RecordingTexts::soundOffSymbol);
                }
            }
        },
        event.value);
}

// Does nothing without a frame. Once the pointer is reset, tick() no longer looks up the window.
void RecordingController::closeFrame()
{
    if (!m_frame)
        return;
    m_frame->close();
    m_frame.reset();
}

} // namespace tarnwick
