/*
 * Finds an action's title by visiting its payload: payloads with one wording are answered in the
 * visitor, and those with a mode or command go on to a helper that switches over it. Titles are
 * looked up anew and not stored, so the functions share no state and may be called in any order.
 * The switches have no default label, which lets compiler warnings point out an enumerator added
 * without a title. Titles are not unique, so they cannot serve as keys for actions.
 */
#include "Tarnwick/SharedUI/ActionTitles.h"

#include "Tarnwick/Core/Commands/AppAction.h"
#include "Tarnwick/Core/Overloaded.h"
#include "Tarnwick/SharedUI/SharedUIText.h"

#include <QCoreApplication>

namespace tarnwick::ActionTitles {

namespace {

// The release notes' own menu title, translated where the release notes are.
QString whatsNewTitle()
{
    // Context and source text together are the lookup key. Change either of them here alone and
    // the translation is no longer found; translate() then returns the English text.
    return QCoreApplication::translate("KestrinKit_KestrinChangelog", "What's New…");
}

// A follow-up other than standard names the area whatever the mode.
QString captureTitle(const AppAction::Capture& capture)
{
    switch (capture.then) {
    case CaptureFollowUp::standard:
        // Leaves only this first switch, so the mode decides: fullscreen with standard gives
        // "Capture Fullscreen", while window with pin has already returned "Capture Area & Pin".
        break;
    case CaptureFollowUp::pin:
        // The ampersand stays single here; ClosureMenuItem::menuText doubles it for menus, so
        // doubling it here would show two.
        return sharedUIText("Capture Area & Pin");
    case CaptureFollowUp::recognizeText:
        // The RecognizeText payload has the same title, so both read alike in a menu.
        return sharedUIText("Capture Text");
    case CaptureFollowUp::copy:
        return sharedUIText("Capture Area & Copy");
    case CaptureFollowUp::save:
        return sharedUIText("Capture Area & Save");
    case CaptureFollowUp::annotate:
        return sharedUIText("Capture Area & Annotate");
    }
    switch (capture.mode) {
    case CaptureMode::fullscreen:
        return sharedUIText("Capture Fullscreen");
    case CaptureMode::area:
        return sharedUIText("Capture Area");
    case CaptureMode::window:
        return sharedUIText("Capture Window");
    case CaptureMode::previousArea:
        return sharedUIText("Capture Previous Area");
    case CaptureMode::timedArea:
        return sharedUIText("Self-Timer");
    case CaptureMode::scrolling:
        return sharedUIText("Scrolling Capture");
    }
    // Reached only by a value outside the enumerators, which gets an empty title.
    return {};
}

QString recordTitle(RecordMode mode)
{
    switch (mode) {
    case RecordMode::area:
        return sharedUIText("Record Area");
    case RecordMode::window:
        return sharedUIText("Record Window");
    case RecordMode::fullscreen:
        return sharedUIText("Record Screen");
    }
    return {};
}

QString recordingTitle(RecordingCommand command)
{
    switch (command) {
    case RecordingCommand::stop:
        return sharedUIText("Stop Recording");
    case RecordingCommand::pauseOrResume:
        // Only the command is passed in, not the state of the recording, so the title has to name
        // both outcomes.
        return sharedUIText("Pause or Resume Recording");
    case RecordingCommand::restart:
        return sharedUIText("Restart Recording");
    case RecordingCommand::cancel:
        return sharedUIText("Cancel Recording");
    }
    return {};
}

QString pinTitle(const PinCommand& command)
{
    switch (command.kind()) {
    // Both kinds share one title; whatever else the command carries is not read.
    case PinCommand::Kind::pin:
    case PinCommand::Kind::pinLast:
        return sharedUIText("Pin Last Capture");
    case PinCommand::Kind::closeAll:
        return sharedUIText("Close All Pins");
    case PinCommand::Kind::unlockAll:
        return sharedUIText("Unlock Pins");
    }
    return {};
}

QString quickAccessTitle(const QuickAccessCommand& command)
{
    switch (command.kind()) {
    case QuickAccessCommand::Kind::show:
        return sharedUIText("Show Thumbnail");
    case QuickAccessCommand::Kind::closeAll:
        return sharedUIText("Close All Thumbnails");
    case QuickAccessCommand::Kind::saveAll:
        return sharedUIText("Save All Thumbnails");
    case QuickAccessCommand::Kind::restoreLast:
        return sharedUIText("Restore Recently Closed");
    case QuickAccessCommand::Kind::toggleVisibility:
        // As with pausing, the present state is unknown here, so the words cover both directions.
        return sharedUIText("Hide or Show Thumbnails");
    }
    return {};
}

QString editorTitle(const EditorCommand& command)
{
    switch (command.kind()) {
    // Opening a given capture and opening the last one read the same to the user.
    case EditorCommand::Kind::open:
    case EditorCommand::Kind::openLast:
        return sharedUIText("Annotate Last Capture");
    case EditorCommand::Kind::openFile:
        return sharedUIText("Open Image…");
    case EditorCommand::Kind::openClipboard:
        return sharedUIText("Open from Clipboard");
    }
    return {};
}

} // namespace

QString title(const AppAction& action)
{
    // std::visit needs a handler for each payload type and the same return type from all of them,
    // so a new payload without its line fails to compile. A catch-all lambda would give up that
    // check.
    return std::visit(
        Overloaded{
            [](const AppAction::Capture& capture) { return captureTitle(capture); },
            [](const AppAction::Record& record) { return recordTitle(record.mode); },
            [](const AppAction::Recording& recording) { return recordingTitle(recording.command); },
            [](const AppAction::Pin& pin) { return pinTitle(pin.command); },
            [](const AppAction::RecognizeTextFromFile&) { return sharedUIText("Recognize Text in Image…"); },
            [](const AppAction::RecognizeText&) { return sharedUIText("Capture Text"); },
            [](const AppAction::QuickAccess& quickAccess) { return quickAccessTitle(quickAccess.command); },
            [](const AppAction::Editor& editor) { return editorTitle(editor.command); },
            [](const AppAction::OpenSettings&) { return sharedUIText("Settings…"); },
            [](const AppAction::OpenHistory&) { return sharedUIText("History…"); },
            [](const AppAction::ToggleDesktopIcons&) { return sharedUIText("Hide or Show Desktop Icons"); },
            [](const AppAction::ShowOnboarding&) { return sharedUIText("Grant Screen Recording…"); },
            [](const AppAction::RestartOnboarding&) { return sharedUIText("Take the Tour Again…"); },
            [](const AppAction::ShowWhatsNew&) { return whatsNewTitle(); },
            [](const AppAction::CheckForUpdates&) { return sharedUIText("Check for Updates…"); },
            [](const AppAction::Relaunch&) { return sharedUIText("Relaunch"); },
            [](const AppAction::Quit&) { return sharedUIText("Quit"); },
        },
        action.payload());
}

QString moreMenu()
{
    return sharedUIText("More");
}

} // namespace tarnwick::ActionTitles
