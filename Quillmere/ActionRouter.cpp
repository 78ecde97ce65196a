/*
 * Carries out the application's actions by handing each one to the feature responsible for it, and
 * builds most feature controllers the first time they are needed. perform() turns away what
 * canPerform() rejects, ignores nearly everything during an uninstall, and then calls the handler
 * from a table the constructor filled. Controllers that need another feature call back into
 * perform(), so they do not have to know each other. Finished captures, recordings and closed
 * editors are reported here too, which drives the release of memory and lets a held-back update
 * appear. State queries such as hasPins() read a controller that exists and do not build one.
 */
#include "Quillmere/ActionRouter.h"

#include "KestrinKit/AppInfo.h"
#include "KestrinKit/KestrinChangelog/Changelog.h"
#include "KestrinKit/KestrinChangelog/WhatsNew.h"
#include "KestrinKit/KestrinSystem/Sleeper.h"
#include "KestrinKit/KestrinSystem/Uninstaller.h"
#include "KestrinKit/KestrinUpdates/LiveUpdatePresenter.h"
#include "KestrinKit/KestrinUpdates/Updates.h"
#include "Quillmere/HistoryCleanUp.h"
#include "Quillmere/VideoEditorParts.h"
#include "Tarnwick/CaptureLibrary/CaptureLibrary.h"
#include "Tarnwick/CaptureUI/CaptureFeedback.h"
#include "Tarnwick/CaptureUI/LibraryDelivery.h"
#include "Tarnwick/Desktop/DesktopIconHiding.h"
#include "Tarnwick/Editor/Window/EditorCoordinator.h"
#include "Tarnwick/History/HistoryLibrary.h"
#include "Tarnwick/History/HistoryWindowController.h"
#include "Tarnwick/Onboarding/OnboardingWindowController.h"
#include "Tarnwick/Platform/Storage/SettingsStore.h"
#include "Tarnwick/Platform/System/AppRelaunching.h"
#include "Tarnwick/Pin/PinController.h"
#include "Tarnwick/QuickAccess/CardLibrary.h"
#include "Tarnwick/QuickAccess/LiveCardDesktop.h"
#include "Tarnwick/QuickAccess/QuickAccessController.h"
#include "Tarnwick/QuickAccess/ThumbnailCard.h"
#include "Tarnwick/Platform/Media/Microphones.h"
#include "Tarnwick/Platform/X11/DisplayProviding.h"
#include "Tarnwick/Platform/X11/WindowListing.h"
#include "Tarnwick/Recording/LiveRecordingPresenter.h"
#include "Tarnwick/Recording/LiveRecordingStore.h"
#include "Tarnwick/Recording/RecordingController.h"
#include "Tarnwick/Recording/Setup/RecordingSetupPanel.h"
#include "Tarnwick/Scrolling/ScrollingCaptureController.h"
#include "Tarnwick/SharedUI/Screens.h"
#include "Tarnwick/TextCapture/TextCaptureController.h"
#include "Tarnwick/SharedUI/ActionTitles.h"
#include "Tarnwick/Platform/System/LiveSoundPlayer.h"
#include "Tarnwick/SettingsUI/SettingsWindowController.h"

#include "KestrinKit/KestrinSystem/SystemPermissions.h"

#include <QDateTime>
#include <QDir>
#include <QPointer>
#include <QStandardPaths>

#include <utility>

namespace quillmere {

using namespace tarnwick;

// The shortcuts come from windowKey(), so the keys that act and the keys it reports stay the same.
// The handlers are installed before the windows are followed, so a key press cannot meet an empty
// table.
ActionRouter::ActionRouter(Dependencies dependencies, Terminate terminate)
    : m_dependencies(std::move(dependencies)), m_terminate(std::move(terminate)),
      m_windowKeys({{windowKey(AppAction::openSettings()), [this] { perform(AppAction::openSettings()); }},
                    {windowKey(AppAction::quit()), [this] { perform(AppAction::quit()); }}})
{
    installHandlers();
    m_windowKeys.followActiveWindows();
}

// Defined here because destroying the controllers held by unique_ptr needs their complete types,
// which this file includes.
ActionRouter::~ActionRouter() = default;

// An action without a window shortcut gets an empty sequence.
QKeySequence ActionRouter::windowKey(const AppAction& action)
{
    switch (action.kind()) {
    case AppAction::Kind::openSettings:
        return QKeySequence(Qt::CTRL | Qt::Key_Comma);
    case AppAction::Kind::quit:
        return QKeySequence(Qt::CTRL | Qt::Key_Q);
    default:
        return {};
    }
}

namespace {

// The position of a case in the action's variant, for the table of handlers.
template <typename T, typename... Ts>
constexpr std::size_t caseIndex(const std::variant<Ts...>*)
{
    // One flag for each alternative, in the variant's order. For T = B in variant<A, B, C> the
    // array is {false, true, false} and the loop returns 1.
    constexpr bool same[] = {std::is_same_v<T, Ts>...};
    for (std::size_t i = 0; i < sizeof...(Ts); ++i) {
        if (same[i])
            return i;
    }
    // Not found: an index one past the end, which the static_assert in on() turns into a compile
    // error.
    return sizeof...(Ts);
}

} // namespace

// Stores a typed handler behind the table's common signature. The slot is the case's position in
// the payload variant, while perform() looks it up by kind(), so the Kind enumerators must keep
// the same order as the variant's alternatives. Registering a case twice replaces the first
// handler.
template <typename Case>
void ActionRouter::on(std::function<void(const Case&)> handle)
{
    // The null pointer serves only to deduce the variant's types and is never dereferenced.
    constexpr std::size_t index = caseIndex<Case>(static_cast<const AppAction::Payload*>(nullptr));
    static_assert(index < kindCount);
    // as<Case>() is dereferenced without a check, which holds as long as a slot is only called for
    // actions of its own kind.
    m_handlers[index] = [handle = std::move(handle)](const AppAction& action) { handle(*action.as<Case>()); };
}

// The dispatch table: one line per action that a feature of this version handles. A feature
// that arrives later adds its lines (and its controller's member) here; until then its
// actions are refused with a log line and its menu entries are disabled:
//   (none: every action has its feature in this version)
void ActionRouter::installHandlers()
{
    on<AppAction::Capture>([this](const AppAction::Capture& c) {
        // The text engines load while the user picks the area.
        if (c.then == CaptureFollowUp::recognizeText)
            m_dependencies.textRecognizer.prepare();
        capture().start(c.mode, c.then);
    });
    // Goes through record(), which decides between starting and stopping; the Recording action
    // below passes its command straight to the controller.
    on<AppAction::Record>([this](const AppAction::Record& r) { record(r.mode); });
    on<AppAction::Recording>([this](const AppAction::Recording& r) { recording().perform(r.command); });
    on<AppAction::Pin>([this](const AppAction::Pin& p) { pins().perform(p.command); });
    on<AppAction::RecognizeText>([this](const AppAction::RecognizeText& r) { textCapture().recognize(r.item); });
    on<AppAction::RecognizeTextFromFile>([this](const AppAction::RecognizeTextFromFile&) { textCapture().recognizeFile(); });
    on<AppAction::QuickAccess>([this](const AppAction::QuickAccess& q) { quickAccess().perform(q.command); });
    on<AppAction::OpenHistory>([this](const AppAction::OpenHistory&) { history().show(); });
    on<AppAction::Editor>([this](const AppAction::Editor& e) { editor().perform(e.command); });
    on<AppAction::OpenSettings>([this](const AppAction::OpenSettings&) { settings().show(); });
    on<AppAction::ToggleDesktopIcons>([this](const AppAction::ToggleDesktopIcons&) { toggleDesktopIcons(); });
    on<AppAction::ShowOnboarding>([this](const AppAction::ShowOnboarding&) { onboarding().show(); });
    on<AppAction::RestartOnboarding>([this](const AppAction::RestartOnboarding&) { onboarding().restart(); });
    on<AppAction::Relaunch>([this](const AppAction::Relaunch&) { m_dependencies.relauncher.relaunch(); });
    on<AppAction::ShowWhatsNew>([this](const AppAction::ShowWhatsNew&) { whatsNew().showHistory(bundledChangelog()); });
    on<AppAction::CheckForUpdates>([this](const AppAction::CheckForUpdates&) { updates().checkForUpdates(); });
    on<AppAction::Quit>([this](const AppAction::Quit&) { m_terminate(); });
}

// Gives a reason for the update check alone, and only once the Updates object exists. An empty
// string therefore does not mean that the action is available; ask canPerform() for that.
QString ActionRouter::whyNot(const AppAction& action) const
{
    if (action.kind() == AppAction::Kind::checkForUpdates && m_updates)
        return m_updates->whyOff();
    return {};
}

bool ActionRouter::canPerform(const AppAction& action) const
{
    // Tested before the table because perform() sends these actions to editRecording() and not to
    // a handler.
    if (editsRecording(action))
        return true;
    if (!handles(action.kind()))
        return false;
    // Without a feed address and key in the build there is nothing to check.
    if (action.kind() == AppAction::Kind::checkForUpdates)
        return m_updates && m_updates->isStarted();
    const auto* capture = action.as<AppAction::Capture>();
    if (!capture)
        return true;
    if (capture->mode == CaptureMode::scrolling && !scrollingStep())
        return false;
    // A capture is only as available as the feature that takes its result. With no handler for
    // Pin, a capture followed by pinning is refused up front, before the user picks an area for
    // nothing.
    switch (capture->then) {
    case CaptureFollowUp::recognizeText:
        return handles(AppAction::Kind::recognizeText);
    case CaptureFollowUp::pin:
        return handles(AppAction::Kind::pin);
    case CaptureFollowUp::annotate:
        return handles(AppAction::Kind::editor);
    case CaptureFollowUp::standard:
    case CaptureFollowUp::copy:
    case CaptureFollowUp::save:
        return true;
    }
    // Reached only if the value is none of the enumerators; the switch has no default, so the
    // compiler can warn when a new one is not handled.
    return true;
}

// The single entry for menus, keys and controllers alike. The order matters: an unavailable action
// is logged as such even during an uninstall, and the uninstall test comes before anything that
// could open a window or write a file.
void ActionRouter::perform(const AppAction& action)
{
    m_log.debug(QStringLiteral("Action: ") + action.caseName());
    if (!canPerform(action)) {
        refuse(action);
        return;
    }
    // Once the uninstaller is removing Brackwen's folders, a capture would only write them anew.
    if (kestrin::Uninstaller::isUninstalling() && action.kind() != AppAction::Kind::quit) {
        // Quit is let through, so the application can still be closed at this point.
        m_log.info(QStringLiteral("Ignored while uninstalling: ") + action.caseName());
        return;
    }
    if (editsRecording(action)) {
        // Neither dereference is checked: both rely on editsRecording() accepting nothing but an
        // editor command that opens an item.
        editRecording(action.as<AppAction::Editor>()->command.as<EditorCommand::Open>()->item);
        return;
    }
    // Relies on canPerform() having turned away kinds without a handler, since calling an empty
    // std::function throws.
    m_handlers[std::size_t(action.kind())](action);
}

// Once per launch for each action: a capture whose route ends in a missing feature would
// otherwise add the same line every time.
void ActionRouter::refuse(const AppAction& action)
{
    // The list lives as long as the router. Repeats still show up in the debug line that perform()
    // writes first.
    if (m_refused.contains(action))
        return;
    m_refused.append(action);
    m_log.info(QStringLiteral("Not available in this version: ") + ActionTitles::title(action) + QStringLiteral(" (")
               + action.caseName() + QLatin1Char(')'));
}

// The first call builds and wires the coordinator, and later calls return the same one. The
// delivery is created first because the coordinator is given a reference to it.
CaptureCoordinator& ActionRouter::capture()
{
    if (m_capture)
        return *m_capture;
    m_delivery = std::make_unique<LibraryDelivery>(m_dependencies.library);
    // A QPointer turns null once the router is destroyed, so a callback that arrives late does
    // nothing instead of touching a dead object. The other builders below guard their callbacks in
    // the same way.
    QPointer<ActionRouter> self(this);
    m_capture = std::make_unique<CaptureCoordinator>(m_dependencies.capture, m_dependencies.settings, *m_delivery, [self] {
        if (self)
            self->permissionMissing();
    });
    m_capture->setOnDelivered([self](const CaptureItem& item, const std::optional<QImage>& thumbnail,
                                     PostCaptureRoute route) {
        if (self)
            self->delivered(item, thumbnail, route);
    });
    m_capture->setOnRecognizeText([self](const QImage& image) {
        if (self)
            self->textCapture().recognize(image);
    });
    // Without a scrolling feature the step stays unset; canPerform() refuses scrolling captures by
    // the same test.
    if (CaptureCoordinator::ScrollingStep step = scrollingStep())
        m_capture->setScrollingStep(std::move(step));
    connect(m_capture.get(), &CaptureCoordinator::busyChanged, this, &ActionRouter::capturingChanged);
    return *m_capture;
}

// Brackets each capture: the memory trackers learn that work has begun or ended, and the main
// thread's raised priority is held for as long as m_capturing has a value. Both ends arrive
// through busyChanged.
void ActionRouter::capturingChanged(bool busy)
{
    if (!busy) {
        m_capturing.reset();
        workEnded();
        return;
    }
    workBegan();
    // The priority holder is optional. workBegan() has already run by now, so the trackers are
    // told of the capture either way.
    if (!m_dependencies.mainThread)
        return;
    m_capturing = m_dependencies.mainThread->hold();
    // exchange() returns the old value and stores true, so the first capture gets false and logs,
    // and later ones get true and skip it. The line comes after hold() so that it describes the
    // raise just made.
    if (!std::exchange(m_toldCapturingPriority, true))
        AppLog{LogCategory::perf}.info(QStringLiteral("Main thread while capturing: ")
                                       + m_dependencies.mainThread->latestRaise().describe());
}

// The tour leads the user to the permission; a session that cannot capture at all (Wayland,
// no display) gets nothing from a relaunch, so the hot key also says why, once a launch.
void ActionRouter::permissionMissing()
{
    // Runs on each refused capture; the flag below limits only the warning and the message to
    // once.
    perform(AppAction::showOnboarding());
    if (m_toldPermissionMissing)
        return;
    m_toldPermissionMissing = true;
    m_log.warn(QStringLiteral("Screen capture is not permitted in this session: captures are off"));
    CaptureFeedback::permissionMissing();
}

// An empty result means that scrolling capture is unavailable. Callers test it for that before
// using it.
CaptureCoordinator::ScrollingStep ActionRouter::scrollingStep() const
{
    if (!m_dependencies.scrolling)
        return {};
    return m_dependencies.scrolling->step();
}

void ActionRouter::toggleDesktopIcons()
{
    // The state is asked of the object and not remembered here, because the recording controller
    // is given the same object and may change it too.
    DesktopIconHiding& desktop = m_dependencies.desktop;
    if (desktop.isHidden())
        desktop.show();
    else
        desktop.cover(m_dependencies.settings.history());
}

// Takes results from both the capture coordinator and finished recordings. The tour is told only
// if it already exists: reading m_onboarding instead of calling onboarding() avoids building it
// for nothing.
void ActionRouter::delivered(const CaptureItem& item, const std::optional<QImage>& thumbnail, PostCaptureRoute route)
{
    // The tour's last step waits for a first screenshot, however it was taken; a recording
    // handed to the card is none.
    if (m_onboarding && !item.isRecording())
        m_onboarding->noteCapture();
    // Cards are shown directly, while the editor and pins go through perform() and so are subject
    // to its availability and uninstall checks.
    switch (route.kind()) {
    case PostCaptureRoute::Kind::thumbnail:
        showCard(item, thumbnail);
        break;
    case PostCaptureRoute::Kind::editor:
        // Until this version has the video editor, a recording is not left without a way to reach it.
        if (item.isRecording())
            showCard(item, thumbnail);
        else
            perform(AppAction::editor(EditorCommand::open(item)));
        break;
    case PostCaptureRoute::Kind::pin:
        perform(AppAction::pin(PinCommand::pin(item)));
        break;
    case PostCaptureRoute::Kind::nothing:
        break;
    }
}

void ActionRouter::showCard(const CaptureItem& item, const std::optional<QImage>& thumbnail)
{
    quickAccess().show(item, thumbnail);
}

// Opening a capture in the editor, and the other features the window asks for, come back
// through perform().
HistoryWindowController& ActionRouter::history()
{
    if (m_history)
        return *m_history;
    // The library and desktop adapters are members because the window controller is given
    // references to them; they must be created before it and stay as long as it does.
    m_historyLibrary = std::make_unique<LiveHistoryLibrary>(m_dependencies.library);
    m_historyDesktop = std::make_unique<LiveCardDesktop>();
    QPointer<ActionRouter> self(this);
    m_history = std::make_unique<HistoryWindowController>(*m_historyLibrary, *m_historyDesktop, m_dependencies.defaults,
                                                          [self](const AppAction& action) {
                                                              if (self)
                                                                  self->perform(action);
                                                          });
    return *m_history;
}

EditorCoordinator& ActionRouter::editor()
{
    if (m_editor)
        return *m_editor;
    // The services are filled in by position, so the order here must follow the struct's fields.
    m_editor = std::make_unique<EditorCoordinator>(EditorCoordinator::Services{
        m_dependencies.library, m_dependencies.pasteboard, m_dependencies.settings, m_dependencies.defaults,
        &m_dependencies.hotkeys, kestrin::Sleeper::monotonic()});
    QPointer<ActionRouter> self(this);
    m_editor->performAction = [self](const AppAction& action) {
        if (self)
            self->perform(action);
    };
    // A closed editor frees its picture, layers and undo steps: tens of megabytes that
    // malloc would otherwise keep.
    connect(m_editor.get(), &EditorCoordinator::windowClosed, this, [this] {
        // While a capture is running its own end reports the work as ended, through
        // capturingChanged(). Reporting it here as well would come too early.
        if (!m_capture || !m_capture->isBusy())
            workEnded();
    });
    return *m_editor;
}

void ActionRouter::saveEditors()
{
    // With no coordinator there is no open editor to save, so none is built just to ask.
    if (m_editor)
        m_editor->saveAll();
}

SettingsWindowController& ActionRouter::settings()
{
    if (m_settings)
        return *m_settings;
    // A sound player passed in from outside is preferred; otherwise the shared live one is used.
    SoundPlaying& sound = m_dependencies.sound ? *m_dependencies.sound : LiveSoundPlayer::shared();
    SettingsCatalog catalog(m_dependencies.settings, m_dependencies.launchAtLogin, sound, m_dependencies.hotkeys);
    catalog.setReportsConfigured(m_dependencies.reportsConfigured);
    QPointer<ActionRouter> self(this);
    // Reading or changing the switch calls updates(), which builds the Updates object if needed.
    // The explanation comes from whyNot(), which has something to say only after that. Each
    // closure checks that the router still exists: the switch then reads as off and the
    // explanation is empty.
    catalog.setAutomaticUpdateChecks(SettingsCatalog::AutomaticUpdateChecks{
        kestrin::Updates::settingsTitle(), kestrin::Updates::settingsHint(),
        kestrin::Binding<bool>{[self] { return self && self->updates().automaticallyChecks(); },
                               [self](const bool& on) {
                                   if (self)
                                       self->updates().setAutomaticallyChecks(on);
                               },
                               {}},
        [self] { return self ? self->whyNot(AppAction::checkForUpdates()) : QString(); }});
    m_settings = std::make_unique<SettingsWindowController>(catalog, &m_dependencies.defaults);
    m_settings->setPerform([self](const AppAction& action) {
        if (self)
            self->perform(action);
    });
    // Once the router is gone everything counts as unavailable.
    m_settings->setCanPerform([self](const AppAction& action) { return self && self->canPerform(action); });
    return *m_settings;
}

// The tour's actions (its "Capture Area") come back through perform().
OnboardingWindowController& ActionRouter::onboarding()
{
    if (m_onboarding)
        return *m_onboarding;
    // A local object, so the closures below each keep a copy that outlives this function. The one
    // that requests a permission is mutable so that it may change its copy.
    kestrin::SystemPermissions system(m_dependencies.defaults);
    m_onboarding = std::make_unique<OnboardingWindowController>(OnboardingServices{
        .settings = m_dependencies.settings,
        .permissions = m_dependencies.permissions,
        .launchAtLogin = m_dependencies.launchAtLogin,
        .relauncher = m_dependencies.relauncher,
        .hotkeys = m_dependencies.hotkeys,
        .otherPermissions = {[system](kestrin::SystemPermission p) { return system.status(p); },
                             [system](kestrin::SystemPermission p) mutable { return system.requestOrOpenSettings(p); }},
        .wasRequested = [system](kestrin::SystemPermission p) { return system.wasRequested(p); },
        .reportsAvailable = m_dependencies.reportsConfigured,
    });
    QPointer<ActionRouter> self(this);
    m_onboarding->perform = [self](const AppAction& action) {
        if (self)
            self->perform(action);
    };
    return *m_onboarding;
}

bool ActionRouter::isOnboardingNeeded()
{
    // Unlike the other state queries this one builds the controller, since the controller itself
    // decides whether the tour is needed.
    return onboarding().isNeeded();
}

QuickAccessController& ActionRouter::quickAccess()
{
    if (m_quickAccess)
        return *m_quickAccess;
    m_cardLibrary = std::make_unique<LiveCardLibrary>(m_dependencies.library);
    m_cardDesktop = std::make_unique<LiveCardDesktop>();
    // The closure below keeps this as a reference, so the display provider has to outlive the card
    // controller. The visible frame is worked out on each call, so a changed screen layout is
    // picked up.
    const DisplayProviding& displays = m_dependencies.capture.displays();
    m_quickAccess = std::make_unique<QuickAccessController>(
        *m_cardLibrary, *m_cardDesktop, m_dependencies.settings,
        [](const CaptureItem& item, const std::optional<QImage>& thumbnail, Size size) -> std::unique_ptr<QuickAccessCard> {
            return std::make_unique<ThumbnailCard>(item, thumbnail, size);
        },
        [&displays](std::optional<quint32> displayID) { return Screens(displays).visibleFrame(displayID); });
    QPointer<ActionRouter> self(this);
    m_quickAccess->setPerform([self](const AppAction& action) {
        if (self)
            self->perform(action);
    });
    m_quickAccess->setCanPerform([self](const AppAction& action) { return self && self->canPerform(action); });
    return *m_quickAccess;
}

PinController& ActionRouter::pins()
{
    if (m_pins)
        return *m_pins;
    // Only the line reader is set here; any other service keeps its default.
    PinServices services;
    services.readLines = m_dependencies.readLines;
    m_pins = std::make_unique<PinController>(m_dependencies.library, m_dependencies.settings, m_dependencies.pasteboard,
                                             services);
    QPointer<ActionRouter> self(this);
    m_pins->setPerform([self](const AppAction& action) {
        if (self)
            self->perform(action);
    });
    m_pins->setCanPerform([self](const AppAction& action) { return self && self->canPerform(action); });
    return *m_pins;
}

// Needs nothing back from the router, so there are no callbacks to set up.
TextCaptureController& ActionRouter::textCapture()
{
    if (!m_textCapture)
        m_textCapture = std::make_unique<TextCaptureController>(m_dependencies.textRecognizer, m_dependencies.pasteboard,
                                                                m_dependencies.settings);
    return *m_textCapture;
}

// Builds the store and the presenter before the controller, which is given references to both.
// Displays and windows are passed as closures, so frames and coordinates are looked up when needed
// and not fixed at the time of building.
RecordingController& ActionRouter::recording()
{
    if (m_recording)
        return *m_recording;
    m_recordingStore = std::make_unique<LiveRecordingStore>(m_dependencies.library);
    const DisplayProviding& displays = m_dependencies.capture.displays();
    m_recordingPresenter = std::make_unique<LiveRecordingPresenter>(
        [&displays](std::optional<quint32> displayID) { return Screens(displays).visibleFrame(displayID); });
    const WindowListing& windows = m_dependencies.windows;
    m_recording = std::make_unique<RecordingController>(
        m_dependencies.recorder, *m_recordingStore, m_dependencies.settings, m_dependencies.desktop,
        [&windows](quint32 id) { return windows.frame(id); }, [&displays] { return displays.coordinateSpace(); },
        *m_recordingPresenter, [] { return Microphones::requestAccess(); });
    QPointer<ActionRouter> self(this);
    m_recording->setOnFinished([self](const CaptureItem& item, const std::optional<QImage>& thumbnail) {
        if (self)
            self->recordingFinished(item, thumbnail);
    });
    // Phase changes and the running time both lead to recordingChanged. The current values can be
    // read through recordingStatus().
    const RecordingStatus& status = m_recording->status();
    connect(&status, &RecordingStatus::phaseChanged, this, &ActionRouter::recordingChanged);
    connect(&status, &RecordingStatus::elapsedChanged, this, &ActionRouter::recordingChanged);
    return *m_recording;
}

// False until the recording controller exists, so asking does not build it. record() uses this to
// choose between start and stop, and the update hook uses it to hold an offer back.
bool ActionRouter::isRecordingActive() const
{
    return m_recording && m_recording->status().isActive();
}

void ActionRouter::prepareCapture()
{
    capture().prepare();
    // A capture begun before the readying ends the work itself.
    if (!capture().isBusy())
        workEnded();
}

void ActionRouter::workBegan()
{
    m_freedMemory.workBegan();
    m_readiedMemory.workBegan();
}

// Also called after readying and when an editor closes, with no workBegan() before it, so the two
// calls do not form strict pairs.
void ActionRouter::workEnded()
{
    m_freedMemory.workEnded();
    m_readiedMemory.workEnded();
}

// Does nothing during a capture or before the coordinator exists. The coordinator rests first, so
// that what it frees can be handed back to the system by the trim that follows.
void ActionRouter::rest()
{
    if (!m_capture || m_capture->isBusy())
        return;
    m_capture->rest();
    FreedMemoryRelease::trimMalloc();
}

void ActionRouter::prepareRecording()
{
    // Called only to build the controller ahead of time; the returned reference is not needed.
    recording();
    RecordingSetupPanel::warmUp();
}

// Null until the recording controller has been built. The status belongs to that controller, so
// the caller must not delete it.
const RecordingStatus* ActionRouter::recordingStatus() const
{
    return m_recording ? &m_recording->status() : nullptr;
}

// One action both starts and stops. During a recording it stops it and the mode is ignored; while
// a target is being chosen it does nothing, so pressing the key twice does not open a second
// choice.
void ActionRouter::record(RecordMode mode)
{
    if (isRecordingActive()) {
        recording().perform(RecordingCommand::stop);
        return;
    }
    if (m_choosingRecordingTarget)
        return;
    // A QCoro task starts running at once and goes on after its first suspension without being
    // awaited, so the result can be dropped.
    [[maybe_unused]] const auto task = chooseAndRecord(mode);
}

QCoro::Task<> ActionRouter::chooseAndRecord(RecordMode mode)
{
    // Set before the first suspension, so that a record() arriving while the user chooses already
    // sees it.
    m_choosingRecordingTarget = true;
    QPointer<ActionRouter> self(this);
    auto choosing = capture().chooseRecordingTarget(mode);
    const std::optional<RecordingTarget> target = co_await choosing;
    // The router may have been destroyed while the user was choosing. No member may be touched
    // before this test.
    if (!self)
        co_return;
    // Cleared for a cancelled choice too, where target is empty; otherwise no later recording
    // could begin.
    m_choosingRecordingTarget = false;
    if (target)
        recording().start(*target);
}

// As the recording settings say: the video editor, the card, or nothing. An update found
// during the recording is shown once it is handed on.
void ActionRouter::recordingFinished(const CaptureItem& item, const std::optional<QImage>& thumbnail)
{
    // The setting is read when the recording ends, so a change made while it ran still counts.
    switch (m_dependencies.settings.recording().afterRecording) {
    case RecordingSettings::AfterRecording::openEditor:
        editRecording(item);
        break;
    case RecordingSettings::AfterRecording::showThumbnail:
        delivered(item, thumbnail, PostCaptureRoute::thumbnail());
        break;
    case RecordingSettings::AfterRecording::nothing:
        break;
    }
    // If no Updates object was built, no update can be waiting, so none is created here.
    if (m_updates)
        m_updates->appBecameIdle();
}

// Like the three queries after it, this tests the controller first: one that was never built has
// nothing to show, and the answer is false.
bool ActionRouter::hasPins() const
{
    return m_pins && m_pins->hasPins();
}

bool ActionRouter::hasLockedPins() const
{
    return m_pins && m_pins->hasLockedPins();
}

bool ActionRouter::hasCards() const
{
    return m_quickAccess && m_quickAccess->hasCards();
}

bool ActionRouter::canRestoreCard() const
{
    return m_quickAccess && m_quickAccess->canRestore();
}

kestrin::WhatsNew& ActionRouter::whatsNew()
{
    if (!m_whatsNew) {
        const kestrin::AppInfo& info = kestrin::AppInfo::main();
        m_whatsNew = std::make_unique<kestrin::WhatsNew>(info.shortVersion, info.bundleName);
    }
    return *m_whatsNew;
}

// The interface ships in English alone, so its release notes are the English ones.
std::optional<kestrin::Changelog> ActionRouter::bundledChangelog()
{
    return kestrin::Changelog::bundled(QStringLiteral(":/Quillmere/changelog"), {QStringLiteral("en")});
}

// Builds the Updates object from the application's own information but does not start it. Until
// start() has succeeded, canPerform() refuses the update check.
kestrin::Updates& ActionRouter::updates()
{
    if (m_updates)
        return *m_updates;
    // Created before the Updates object, which is given a reference to it.
    m_updatePresenter = std::make_unique<kestrin::LiveUpdatePresenter>(
        [](const QString& path) { LiveCardDesktop().reveal(QUrl::fromLocalFile(path)); });
    const kestrin::AppInfo& info = kestrin::AppInfo::main();
    kestrin::UpdatesConfiguration configuration;
    configuration.feedURL = info.updateFeedURL;
    configuration.publicKey = info.updatePublicKey;
    // The fallback for a user who has not chosen yet; a stored choice takes precedence.
    configuration.automaticByDefault = info.updateChecksAutomatically;
    configuration.currentVersion = info.shortVersion;
    // The generic cache location is shared by all applications, so the path has to add a folder of
    // its own.
    configuration.downloadFolder = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
                                       .filePath(QStringLiteral("quillmere/Updates"));
    QPointer<ActionRouter> self(this);
    m_updates = std::make_unique<kestrin::Updates>(
        std::move(configuration), m_dependencies.defaults, *m_updatePresenter,
        kestrin::Updates::Hooks{.isBusy = [self] { return self && self->isRecordingActive(); }});
    return *m_updates;
}

// A second call does nothing, so there is never more than one clean-up.
void ActionRouter::startHistoryCleanUp()
{
    if (m_cleanUp)
        return;
    // The closure takes the library and not the router, so a run that is still in progress does
    // not depend on the router's members.
    CaptureLibrary& library = m_dependencies.library;
    m_cleanUp = std::make_unique<HistoryCleanUp>([&library]() -> QCoro::Task<> {
        // The time is taken inside the closure, so each run measures from its own moment and not
        // from when the clean-up was started.
        auto cleaning = library.cleanUpHistory(QDateTime::currentDateTimeUtc());
        co_await cleaning;
    });
    m_cleanUp->start();
}

} // namespace quillmere
