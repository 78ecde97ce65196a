#pragma once

#include "Tarnwick/Core/CancellationToken.h"
#include "Tarnwick/Core/Captures/CaptureItem.h"
#include "Tarnwick/Core/Captures/RecordingTarget.h"
#include "Tarnwick/Core/Commands/RecordingCommand.h"
#include "Tarnwick/Core/Geometry/CoordinateSpace.h"
#include "Tarnwick/Core/Settings/RecordingSettings.h"
#include "Tarnwick/Platform/Media/RecordingEvent.h"
#include "Tarnwick/Platform/System/AppLog.h"
#include "Tarnwick/Recording/RecordingChoice.h"
#include "Tarnwick/Recording/RecordingClock.h"
#include "Tarnwick/Recording/RecordingStatus.h"

#include <QImage>
#include <QObject>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tarnwick {

class DesktopIconHiding;
class RecordingBarShowing;
class RecordingFrameShowing;
class RecordingPresenting;
class RecordingSetupChoosing;
class RecordingStoring;
class ScreenRecording;
class SettingsStore;

// The application's screen recordings, one at a time: set-up, countdown, desktop cover and
// start; pause, restart and the clock while recording; stop or cancel, storing the movie
// and its GIF, and back to idle. Commands that do not fit the phase are ignored. The
// recorder's events arrive on its own threads and are handled here on the main thread,
// one queued call per event. Main thread only; it lives as long as the process.
class RecordingController final : public QObject {
    Q_OBJECT

public:
    using WindowFrame = std::function<std::optional<GlobalRect>(quint32 windowID)>;
    using Space = std::function<CoordinateSpace()>;
    using MicrophoneAccess = std::function<QCoro::Task<bool>()>;
    using Finished = std::function<void(const CaptureItem& item, const std::optional<QImage>& thumbnail)>;

    static constexpr std::chrono::milliseconds tickInterval{250};
    static constexpr std::chrono::milliseconds coverDelay{80};
    static constexpr std::chrono::seconds silenceLimit{5};
    // A level at or below this is silence.
    static constexpr float silenceLevel = 0.001f;

    RecordingController(ScreenRecording& recorder, RecordingStoring& library, SettingsStore& settings,
                        DesktopIconHiding& desktop, WindowFrame windowFrame, Space space,
                        RecordingPresenting& presenter, MicrophoneAccess microphoneAccess,
                        RecordingClock clock = RecordingClock::live());
    ~RecordingController() override;

    const RecordingStatus& status() const { return m_status; }
    void setOnFinished(Finished onFinished) { m_onFinished = std::move(onFinished); }

    // Begins the set-up of a recording of the target; ignored unless idle.
    void start(const RecordingTarget& target);
    void perform(RecordingCommand command);

    // The recorder's events, on the main thread.
    void handle(const RecordingEvent& event);

    // What the user chose last (kept until the next choice).
    bool makesGIF() const { return m_makesGIF; }
    const std::optional<RecordingTarget>& target() const { return m_target; }

private:
    // One start sequence. A stop or cancel cancels its token; from then on it writes no phase,
    // frame or bar, and undoes what it began (a newer start may already run).
    struct Attempt {
        int number = 0;
        CancellationToken token;
    };

    QCoro::Task<> begin(RecordingTarget target, Attempt attempt);
    QCoro::Task<std::optional<RecordingTarget>> setUp(RecordingTarget target, Attempt attempt);
    std::unique_ptr<RecordingFrameShowing> makeFrame(const RecordingTarget& target);
    QCoro::Task<> startStream(RecordingTarget target, RecordingSettings settings, Attempt attempt);
    void startFailed(const CaptureError& error);
    void endAttempt(const Attempt& attempt);
    bool isCurrent(const Attempt& attempt) const;

    void finish(bool keep);
    QCoro::Task<> finishStream(bool keep);
    QCoro::Task<> store();
    QCoro::Task<> saveGIF(CaptureItem item);
    void resetAfterRecording();

    void togglePause();
    void restart();
    void bankRunningTime();
    void startClock();
    QCoro::Task<> runClock(CancellationToken token);
    void tick();
    void closeFrame();
    // As Feedback::failed: one error line, and the warning notice through the presenter.
    void failed(const QString& action, const CaptureError& error, const QString& message,
                const QString& detail = {});

    ScreenRecording& m_recorder;
    RecordingStoring& m_library;
    SettingsStore& m_settings;
    DesktopIconHiding& m_desktop;
    WindowFrame m_windowFrame;
    Space m_space;
    RecordingPresenting& m_presenter;
    MicrophoneAccess m_microphoneAccess;
    RecordingClock m_clock;

    RecordingStatus m_status;
    Finished m_onFinished;
    std::unique_ptr<RecordingBarShowing> m_panel;
    std::optional<CancellationToken> m_clockToken;
    RecordingClock::Instant m_banked{0};
    std::optional<RecordingClock::Instant> m_runningSince;
    bool m_coveredDesktop = false;
    std::optional<RecordingTarget> m_target;
    std::optional<RecordingClock::Instant> m_silentSince;
    std::unique_ptr<RecordingFrameShowing> m_frame;
    Attempt m_attempt;
    // The attempt that last asked the recorder to start: only it may cancel the recorder.
    int m_streamAttempt = 0;
    RecordingSetupChoosing* m_setupPanel = nullptr;
    bool m_makesGIF = false;
    AppLog m_log{LogCategory::capture};
};

} // namespace tarnwick
