#include "Tarnwick/SharedUI/ActionTitles.h"

#include "Tarnwick/Core/Commands/AppAction.h"
#include "Tarnwick/Core/Overloaded.h"

#include <QCoreApplication>

namespace tarnwick::ActionTitles {

namespace {

QString tr(const char* key)
{
    return QCoreApplication::translate("Tarnwick_SharedUI", key);
}

// The release notes' own menu title, translated where the release notes are.
QString whatsNewTitle()
{
    return QCoreApplication::translate("KestrinKit_KestrinChangelog", "What's New…");
}

// A follow-up other than standard names the area whatever the mode.
QString captureTitle(const AppAction::Capture& capture)
{
    switch (capture.then) {
    case CaptureFollowUp::standard:
        break;
    case CaptureFollowUp::pin:
        return tr("Capture Area & Pin");
    case CaptureFollowUp::recognizeText:
        return tr("Capture Text");
    case CaptureFollowUp::copy:
        return tr("Capture Area & Copy");
    case CaptureFollowUp::save:
        return tr("Capture Area & Save");
    case CaptureFollowUp::annotate:
        return tr("Capture Area & Annotate");
    }
    switch (capture.mode) {
    case CaptureMode::fullscreen:
        return tr("Capture Fullscreen");
    case CaptureMode::area:
        return tr("Capture Area");
    case CaptureMode::window:
        return tr("Capture Window");
    case CaptureMode::previousArea:
        return tr("Capture Previous Area");
    case CaptureMode::timedArea:
        return tr("Self-Timer");
    case CaptureMode::scrolling:
        return tr("Scrolling Capture");
    }
    return {};
}

QString recordTitle(RecordMode mode)
{
    switch (mode) {
    case RecordMode::area:
        return tr("Record Area");
    case RecordMode::window:
        return tr("Record Window");
    case RecordMode::fullscreen:
        return tr("Record Screen");
    }
    return {};
}

QString recordingTitle(RecordingCommand command)
{
    switch (command) {
    case RecordingCommand::stop:
        return tr("Stop Recording");
    case RecordingCommand::pauseOrResume:
        return tr("Pause or Resume Recording");
    case RecordingCommand::restart:
        return tr("Restart Recording");
    case RecordingCommand::cancel:
        return tr("Cancel Recording");
    }
    return {};
}

QString pinTitle(const PinCommand& command)
{
    switch (command.kind()) {
    case PinCommand::Kind::pin:
    case PinCommand::Kind::pinLast:
        return tr("Pin Last Capture");
    case PinCommand::Kind::closeAll:
        return tr("Close All Pins");
    case PinCommand::Kind::unlockAll:
        return tr("Unlock Pins");
    }
    return {};
}

QString quickAccessTitle(const QuickAccessCommand& command)
{
    switch (command.kind()) {
    case QuickAccessCommand::Kind::show:
        return tr("Show Thumbnail");
    case QuickAccessCommand::Kind::closeAll:
        return tr("Close All Thumbnails");
    case QuickAccessCommand::Kind::saveAll:
        return tr("Save All Thumbnails");
    case QuickAccessCommand::Kind::restoreLast:
        return tr("Restore Recently Closed");
    case QuickAccessCommand::Kind::toggleVisibility:
        return tr("Hide or Show Thumbnails");
    }
    return {};
}

QString editorTitle(const EditorCommand& command)
{
    switch (command.kind()) {
    case EditorCommand::Kind::open:
    case EditorCommand::Kind::openLast:
        return tr("Annotate Last Capture");
    case EditorCommand::Kind::openFile:
        return tr("Open Image…");
    case EditorCommand::Kind::openClipboard:
        return tr("Open from Clipboard");
    }
    return {};
}

} // namespace

QString title(const AppAction& action)
{
    return std::visit(
        Overloaded{
            [](const AppAction::Capture& capture) { return captureTitle(capture); },
            [](const AppAction::Record& record) { return recordTitle(record.mode); },
            [](const AppAction::Recording& recording) { return recordingTitle(recording.command); },
            [](const AppAction::Pin& pin) { return pinTitle(pin.command); },
            [](const AppAction::RecognizeTextFromFile&) { return tr("Recognize Text in Image…"); },
            [](const AppAction::RecognizeText&) { return tr("Capture Text"); },
            [](const AppAction::QuickAccess& quickAccess) { return quickAccessTitle(quickAccess.command); },
            [](const AppAction::Editor& editor) { return editorTitle(editor.command); },
            [](const AppAction::OpenSettings&) { return tr("Settings…"); },
            [](const AppAction::OpenHistory&) { return tr("History…"); },
            [](const AppAction::ToggleDesktopIcons&) { return tr("Hide or Show Desktop Icons"); },
            [](const AppAction::ShowOnboarding&) { return tr("Grant Screen Recording…"); },
            [](const AppAction::RestartOnboarding&) { return tr("Take the Tour Again…"); },
            [](const AppAction::ShowWhatsNew&) { return whatsNewTitle(); },
            [](const AppAction::CheckForUpdates&) { return tr("Check for Updates…"); },
            [](const AppAction::Relaunch&) { return tr("Relaunch"); },
            [](const AppAction::Quit&) { return tr("Quit"); },
        },
        action.payload());
}

QString moreMenu()
{
    return tr("More");
}

} // namespace tarnwick::ActionTitles
