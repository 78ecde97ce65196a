#pragma once

#include "KestrinKit/KestrinSystem/WindowKeys.h"
#include "Quillmere/Dependencies.h"
#include "Tarnwick/CaptureUI/CaptureCoordinator.h"
#include "Tarnwick/Core/Commands/AppAction.h"
#include "Tarnwick/Core/Captures/PostCaptureRoute.h"
#include "Tarnwick/Core/Captures/RecordMode.h"
#include "Tarnwick/Platform/System/AppLog.h"
#include "Tarnwick/Platform/System/FreedMemoryRelease.h"
#include "Tarnwick/Platform/System/HeldPriority.h"

#include <QImage>
#include <QList>
#include <QObject>

#include <QCoro/QCoroTask>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace kestrin {
class LiveUpdatePresenter;
class Updates;
class WhatsNew;
struct Changelog;
} // namespace kestrin

namespace tarnwick {
class EditorCoordinator;
class HistoryWindowController;
class LibraryDelivery;
class LiveHistoryLibrary;
class LiveCardDesktop;
class LiveCardLibrary;
class PinController;
class QuickAccessController;
class LiveRecordingPresenter;
class LiveRecordingStore;
class OnboardingWindowController;
class RecordingController;
class RecordingStatus;
class SettingsWindowController;
class TextCaptureController;
class VideoEditorCoordinator;
} // namespace tarnwick

namespace quillmere {

class HistoryCleanUp;
class VideoEditorParts;

// Turns every AppAction, wherever it comes from (the tray menu, a hot key, a feature's
// perform callback, a second start), into one call on the feature that handles it, and
// creates each feature's controller when it is first needed. Features never call one
// another: one that needs another hands an AppAction back to perform().
//
// An action whose feature this version does not have yet is refused with one log line, once
// a launch; the tray menu shows its entry disabled (canPerform). Main thread only.
class ActionRouter final : public QObject {
    Q_OBJECT

public:
    using Terminate = std::function<void()>;

    // `terminate` ends the application through its normal quit path.
    explicit ActionRouter(Dependencies dependencies, Terminate terminate);
    ~ActionRouter() override;

    void perform(const tarnwick::AppAction& action);
    // Whether this version has the feature the action needs (for a capture, also the
    // feature its follow-up goes to).
    bool canPerform(const tarnwick::AppAction& action) const;
    // Why an action that cannot be performed never can in this build, for the user; empty
    // when there is nothing to say.
    QString whyNot(const tarnwick::AppAction& action) const;

    // The application's keys that every window of ours answers, as the tray menu shows them
    // (the hot keys are the desktop's own); none for other actions.
    static QKeySequence windowKey(const tarnwick::AppAction& action);

    // The clean-up of old captures: now, then every six hours. Called once at launch.
    void startHistoryCleanUp();

    const Dependencies& dependencies() const { return m_dependencies; }

    // The controllers, each made on first read.
    tarnwick::CaptureCoordinator& capture();
    tarnwick::QuickAccessController& quickAccess();
    tarnwick::PinController& pins();
    tarnwick::TextCaptureController& textCapture();
    tarnwick::RecordingController& recording();
    // Whether a recording is being set up, recorded or stored.
    bool isRecordingActive() const;
    // Readies the recording's set-up, so that the first one comes up as quickly as later ones.
    void prepareRecording();
    // Readies the selection overlay (CaptureCoordinator::prepare); what of it may go at rest
    // goes once the launch has been quiet for a while, as after any work.
    void prepareCapture();
    // The recording's status once there is a recording controller.
    const tarnwick::RecordingStatus* recordingStatus() const;
    tarnwick::HistoryWindowController& history();
    // The release notes: What's New after an update and the change history.
    kestrin::WhatsNew& whatsNew();
    // The shipped changelog in the interface's language; none when it cannot be read.
    static std::optional<kestrin::Changelog> bundledChangelog();
    kestrin::Updates& updates();
    tarnwick::VideoEditorCoordinator& videoEditor();

    // "Edit Video": a recording opened in the editor goes to the video editor.
    static bool editsRecording(const tarnwick::AppAction& action);
    void editRecording(const tarnwick::CaptureItem& item);
    tarnwick::EditorCoordinator& editor();
    // Writes the edit data of every open editor window at once (quit, uninstall).
    void saveEditors();
    tarnwick::SettingsWindowController& settings();
    tarnwick::OnboardingWindowController& onboarding();
    // Whether launch shows the welcome tour (it makes the tour's controller).
    bool isOnboardingNeeded();

    // What the shell asks of features that come later; the answers hold until they exist.
    bool hasPins() const;
    bool hasLockedPins() const;
    bool hasCards() const;
    bool canRestoreCard() const;

signals:
    // The recording's phase or elapsed time changed (the tray shows them).
    void recordingChanged();

private:
    using Handler = std::function<void(const tarnwick::AppAction&)>;
    static constexpr std::size_t kindCount = std::variant_size_v<tarnwick::AppAction::Payload>;

    template <typename Case>
    void on(std::function<void(const Case&)> handle);
    void installHandlers();
    bool handles(tarnwick::AppAction::Kind kind) const { return bool(m_handlers[std::size_t(kind)]); }
    void refuse(const tarnwick::AppAction& action);

    void toggleDesktopIcons();
    // The capture coordinator found screen capture not permitted.
    void permissionMissing();
    void delivered(const tarnwick::CaptureItem& item, const std::optional<QImage>& thumbnail,
                   tarnwick::PostCaptureRoute route);
    void showCard(const tarnwick::CaptureItem& item, const std::optional<QImage>& thumbnail);
    // The scrolling capture's step; empty where there is no scrolling capture.
    tarnwick::CaptureCoordinator::ScrollingStep scrollingStep() const;
    void capturingChanged(bool busy);
    // Work that may free or ready memory began or ended (FreedMemoryRelease).
    void workBegan();
    void workEnded();
    void rest();
    // A record action: the target is chosen in the capture overlay, then set up and recorded.
    // While a recording is active it stops it instead.
    void record(tarnwick::RecordMode mode);
    QCoro::Task<> chooseAndRecord(tarnwick::RecordMode mode);
    void recordingFinished(const tarnwick::CaptureItem& item, const std::optional<QImage>& thumbnail);

    Dependencies m_dependencies;
    Terminate m_terminate;
    std::array<Handler, kindCount> m_handlers;
    tarnwick::AppLog m_log{tarnwick::LogCategory::app};
    // The keys the tray menu shows, answered in every window of ours.
    kestrin::WindowKeys m_windowKeys;
    // The actions refused so far (see refuse).
    QList<tarnwick::AppAction> m_refused;

    bool m_toldPermissionMissing = false;
    // The main thread is raised from a capture's start to its delivery: on a machine busy on
    // every core it otherwise waits its turn at each step (a 4K capture took seconds).
    tarnwick::HeldPriority::Hold m_capturing;
    bool m_toldCapturingPriority = false;
    // What a capture's delivery freed goes back to the system once captures pause: captures
    // in quick succession reuse it.
    tarnwick::FreedMemoryRelease m_freedMemory{std::chrono::seconds(5)};
    // The memory readied for the next selection (CaptureCoordinator::rest) goes after a longer
    // pause: making it again costs the next selection tens of milliseconds.
    tarnwick::FreedMemoryRelease m_readiedMemory{std::chrono::seconds(20), [this] { rest(); }};

    std::unique_ptr<tarnwick::LibraryDelivery> m_delivery;
    std::unique_ptr<tarnwick::CaptureCoordinator> m_capture;
    std::unique_ptr<tarnwick::LiveCardLibrary> m_cardLibrary;
    std::unique_ptr<tarnwick::LiveCardDesktop> m_cardDesktop;
    std::unique_ptr<tarnwick::QuickAccessController> m_quickAccess;
    std::unique_ptr<tarnwick::PinController> m_pins;
    std::unique_ptr<tarnwick::TextCaptureController> m_textCapture;
    std::unique_ptr<tarnwick::LiveRecordingStore> m_recordingStore;
    std::unique_ptr<tarnwick::LiveRecordingPresenter> m_recordingPresenter;
    std::unique_ptr<tarnwick::RecordingController> m_recording;
    // A record action whose target is being chosen: a second one is not stacked on it.
    bool m_choosingRecordingTarget = false;
    std::unique_ptr<tarnwick::LiveHistoryLibrary> m_historyLibrary;
    std::unique_ptr<tarnwick::LiveCardDesktop> m_historyDesktop;
    std::unique_ptr<tarnwick::HistoryWindowController> m_history;
    std::unique_ptr<tarnwick::EditorCoordinator> m_editor;
    std::unique_ptr<HistoryCleanUp> m_cleanUp;
    std::unique_ptr<kestrin::WhatsNew> m_whatsNew;
    std::unique_ptr<kestrin::LiveUpdatePresenter> m_updatePresenter;
    std::unique_ptr<kestrin::Updates> m_updates;
    std::unique_ptr<VideoEditorParts> m_videoEditor;
    std::unique_ptr<tarnwick::SettingsWindowController> m_settings;
    std::unique_ptr<tarnwick::OnboardingWindowController> m_onboarding;
};

} // namespace quillmere
