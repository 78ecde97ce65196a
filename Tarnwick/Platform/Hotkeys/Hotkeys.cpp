/*
 * Ties each global shortcut name to the action it triggers and answers lookups in both directions.
 * captureNames() and quickAccessNames() feed global(), the one table that handler registration,
 * pausing and action lookup all walk, so a name missing there gets no handler from here. Going
 * from an action to its keys takes two steps: name() finds the name, then the registry passed in
 * supplies the current shortcut. The tables are built on first use and never change; the user's
 * choices live in the registry.
 */
#include "Tarnwick/Platform/Hotkeys/Hotkeys.h"

#include "Tarnwick/Platform/Hotkeys/HotkeyRegistry.h"

#include <QCoreApplication>
#include <QThread>

namespace tarnwick {

namespace {

// Ends the process through qFatal on a wrong thread, and also when no application object exists
// yet, since there is then no main thread to compare with.
void requireMainThread(const char* operation)
{
    const QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread())
        qFatal("Hotkeys::%s called off the main thread", operation);
}

// Copies the names out because the registry takes a contiguous span of ShortcutName, while in
// global() they sit between actions.
std::vector<ShortcutName> globalNames()
{
    std::vector<ShortcutName> names;
    for (const Hotkeys::Binding& binding : Hotkeys::global())
        names.push_back(binding.name);
    return names;
}

} // namespace

const std::vector<Hotkeys::CaptureName>& Hotkeys::captureNames()
{
    static const std::vector<CaptureName> names{
        {CaptureMode::fullscreen, captureFullscreen}, {CaptureMode::area, captureArea},
        {CaptureMode::window, captureWindow},         {CaptureMode::previousArea, capturePreviousArea},
        {CaptureMode::timedArea, captureTimedArea},   {CaptureMode::scrolling, captureScrolling},
    };
    return names;
}

const std::vector<Hotkeys::QuickAccessName>& Hotkeys::quickAccessNames()
{
    static const std::vector<QuickAccessName> names{
        {QuickAccessCommand::closeAll(), quickAccessCloseAll},
        {QuickAccessCommand::saveAll(), quickAccessSaveAll},
        {QuickAccessCommand::restoreLast(), quickAccessRestore},
        {QuickAccessCommand::toggleVisibility(), quickAccessToggle},
    };
    return names;
}

const std::vector<Hotkeys::Binding>& Hotkeys::global()
{
    // Built once by the lambda called on the spot: 6 capture names, 4 quick access names and 15
    // fixed ones make 25. The order matters to name(), which returns the first match.
    static const std::vector<Binding> bindings = [] {
        std::vector<Binding> result;
        for (const CaptureName& entry : captureNames())
            result.push_back({entry.name, AppAction::capture(entry.mode, CaptureFollowUp::standard)});
        for (const QuickAccessName& entry : quickAccessNames())
            result.push_back({entry.name, AppAction::quickAccess(entry.command)});
        // Several entries share CaptureMode::area and differ only in the follow-up: captureArea
        // above has standard, captureText has recognizeText.
        const Binding fixed[] = {
            {editLast, AppAction::editor(EditorCommand::openLast())},
            {editClipboard, AppAction::editor(EditorCommand::openClipboard())},
            {captureText, AppAction::capture(CaptureMode::area, CaptureFollowUp::recognizeText)},
            {captureAreaAndPin, AppAction::capture(CaptureMode::area, CaptureFollowUp::pin)},
            {captureAreaAndCopy, AppAction::capture(CaptureMode::area, CaptureFollowUp::copy)},
            {captureAreaAndSave, AppAction::capture(CaptureMode::area, CaptureFollowUp::save)},
            {captureAreaAndAnnotate, AppAction::capture(CaptureMode::area, CaptureFollowUp::annotate)},
            {pinLast, AppAction::pin(PinCommand::pinLast())},
            {unlockPins, AppAction::pin(PinCommand::unlockAll())},
            {openHistory, AppAction::openHistory()},
            {recordArea, AppAction::record(RecordMode::area)},
            {recordWindow, AppAction::record(RecordMode::window)},
            {recordScreen, AppAction::record(RecordMode::fullscreen)},
            {pauseRecording, AppAction::recording(RecordingCommand::pauseOrResume)},
            {toggleDesktopIcons, AppAction::toggleDesktopIcons()},
        };
        result.insert(result.end(), std::begin(fixed), std::end(fixed));
        return result;
    }();
    return bindings;
}

void Hotkeys::registerHandler(HotkeyRegistry& registry, const ActionHandler& handler)
{
    // Handler and action are captured by copy, so the stored closure does not depend on the
    // caller's `handler` reference.
    for (const Binding& binding : global())
        registry.onKeyDown(binding.name, [handler, action = binding.action] { handler(action); });
}

void Hotkeys::setPaused(HotkeyRegistry& registry, bool paused)
{
    const std::vector<ShortcutName> names = globalNames();
    if (paused)
        registry.disable(names);
    else
        registry.enable(names);
}

std::optional<ShortcutName> Hotkeys::name(const AppAction& action)
{
    requireMainThread("name");
    for (const Binding& binding : global()) {
        if (binding.action == action)
            return binding.name;
    }
    return std::nullopt;
}

std::optional<QString> Hotkeys::shortcutText(HotkeyRegistry& registry, const AppAction& action)
{
    // name() checks the thread as well; checking here first makes the fatal message name the
    // function that was called.
    requireMainThread("shortcutText");
    const std::optional<ShortcutName> found = name(action);
    if (!found)
        return std::nullopt;
    const std::optional<Shortcut> shortcut = registry.shortcut(*found);
    if (!shortcut)
        return std::nullopt;
    return shortcut->displayText();
}

void Hotkeys::showShortcut(HotkeyRegistry& registry, const AppAction& action, QAction* item)
{
    // The test matters: handing attach() an empty name would detach the item and clear its
    // shortcut instead of leaving it alone.
    if (const std::optional<ShortcutName> found = name(action))
        registry.attach(found, item);
}

void Hotkeys::stopShowingShortcut(HotkeyRegistry& registry, QAction* item)
{
    registry.attach(std::nullopt, item);
}

} // namespace tarnwick
