// The end of a recording: stop or cancel, storing the movie and its GIF, and the reset.
#include "Tarnwick/Recording/RecordingController.h"

#include "Tarnwick/CaptureUI/CaptureFeedback.h"
#include "Tarnwick/Desktop/DesktopIconHiding.h"
#include "Tarnwick/Platform/Media/ScreenRecording.h"
#include "Tarnwick/Platform/Storage/SettingsStore.h"
#include "Tarnwick/Recording/RecordingBarShowing.h"
#include "Tarnwick/Recording/RecordingFrameShowing.h"
#include "Tarnwick/Recording/RecordingPresenting.h"
#include "Tarnwick/Recording/RecordingSetupChoosing.h"
#include "Tarnwick/Recording/RecordingStoring.h"
#include "Tarnwick/Recording/RecordingTexts.h"

#include <QDateTime>

namespace tarnwick {

void RecordingController::finish(bool keep)
{
    switch (m_status.phase()) {
    case RecordingPhase::recording:
    case RecordingPhase::paused: {
        m_status.setPhase(RecordingPhase::finishing);
        if (m_clockToken) {
            m_clockToken->cancel();
            m_clockToken.reset();
        }
        if (m_panel) {
            m_panel->hide();
            m_panel.reset();
        }
        closeFrame();
        // Runs on by itself; new starts and commands are ignored until its reset.
        [[maybe_unused]] const auto task = finishStream(keep);
        break;
    }
    case RecordingPhase::starting:
        // Nothing to keep yet. The start sequence sees its token cancelled and undoes what it
        // began; a recorder still starting is ended.
        m_attempt.token.cancel();
        if (m_setupPanel)
            m_setupPanel->done(RecordingChoice::cancelled);
        closeFrame();
        {
            [[maybe_unused]] const auto cancelling = m_recorder.cancel();
        }
        m_status.setPhase(RecordingPhase::idle);
        break;
    case RecordingPhase::idle:
    case RecordingPhase::finishing:
        break;
    }
}

QCoro::Task<> RecordingController::finishStream(bool keep)
{
    if (keep) {
        auto storing = store();
        co_await storing;
    } else {
        auto cancelling = m_recorder.cancel();
        co_await cancelling;
    }
    resetAfterRecording();
}

void RecordingController::resetAfterRecording()
{
    if (m_coveredDesktop)
        m_desktop.show();
    m_coveredDesktop = false;
    m_status.reset();
}

QCoro::Task<> RecordingController::store()
{
    auto stopping = m_recorder.stop();
    const Result<RecordedVideo, CaptureError> video = co_await stopping;
    if (!video) {
        failed(QStringLiteral("Finish recording"), video.error(), RecordingTexts::couldNotFinish());
        co_return;
    }
    std::optional<QString> appName;
    std::optional<QString> windowTitle;
    if (m_target) {
        if (const auto* window = std::get_if<RecordingTarget::Window>(&m_target->value)) {
            appName = window->window.appName;
            windowTitle = window->window.title;
        }
    }
    // The format as it is now: a change made during the recording counts.
    auto delivering = m_library.deliverRecording(video.value(), m_settings.recording().format, appName, windowTitle,
                                                 QDateTime::currentDateTimeUtc());
    const CaptureResult<Delivery> delivery = co_await delivering;
    if (!delivery) {
        failed(QStringLiteral("Finish recording"), delivery.error(), RecordingTexts::couldNotFinish());
        co_return;
    }
    // The recording is in the history all the same; why the file is not saved is said as
    // for a screenshot.
    if (delivery->saveError)
        failed(QStringLiteral("Save recording"), *delivery->saveError, RecordingTexts::couldNotSave(),
               CaptureFeedback::reason(*delivery->saveError));
    if (m_onFinished)
        m_onFinished(delivery->item, delivery->thumbnail);
    m_log.info(QStringLiteral("Recording stored and handed on: %1 s, %2 × %3")
                   .arg(video->duration, 0, 'f', 1)
                   .arg(video->pixelWidth)
                   .arg(video->pixelHeight));
    if (m_makesGIF) {
        auto making = saveGIF(delivery->item);
        co_await making;
    }
}

QCoro::Task<> RecordingController::saveGIF(CaptureItem item)
{
    m_presenter.toast(RecordingTexts::makingGIF(), QString(), RecordingTexts::waitSymbol);
    auto saving = m_library.saveGIF(std::move(item));
    const CaptureResult<QUrl> saved = co_await saving;
    if (saved)
        m_presenter.toast(RecordingTexts::gifSaved(), QString(), RecordingTexts::doneSymbol);
    else
        // A GIF that could not be made has no detail; one that could not be saved says why.
        failed(QStringLiteral("Record GIF"), saved.error(), RecordingTexts::couldNotMakeGIF(),
               CaptureFeedback::knownReason(saved.error()));
}

} // namespace tarnwick
