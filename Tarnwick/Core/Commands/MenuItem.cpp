/*
 * Holds the two fixed mappings of a menu entry: the action it performs and the section it stands
 * in. They are independent switches over the same enum, so a new entry needs a case in both.
 * MenuLayout reaches group() through items() when it builds the sections.
 */
#include "Tarnwick/Core/Commands/MenuItem.h"

#include "Tarnwick/Core/Commands/AppAction.h"

namespace tarnwick {

namespace {

// The plain capture entries differ in mode alone, so the follow-up is set in one place.
AppAction standardCapture(CaptureMode mode)
{
    return AppAction::capture(mode, CaptureFollowUp::standard);
}

} // namespace

AppAction action(MenuItem item)
{
    // There is no default label, which lets the compiler warn when an entry has no case.
    switch (item) {
    case MenuItem::captureArea:
        return standardCapture(CaptureMode::area);
    case MenuItem::capturePreviousArea:
        return standardCapture(CaptureMode::previousArea);
    case MenuItem::captureFullscreen:
        return standardCapture(CaptureMode::fullscreen);
    case MenuItem::captureWindow:
        return standardCapture(CaptureMode::window);
    case MenuItem::captureScrolling:
        return standardCapture(CaptureMode::scrolling);
    // The timed entry is an area capture too; its mode is named timedArea.
    case MenuItem::captureTimed:
        return standardCapture(CaptureMode::timedArea);
    case MenuItem::recordArea:
        return AppAction::record(RecordMode::area);
    case MenuItem::recordWindow:
        return AppAction::record(RecordMode::window);
    case MenuItem::recordFullscreen:
        return AppAction::record(RecordMode::fullscreen);
    case MenuItem::recognizeText:
        // An area capture whose pixels go to text recognition, not a stored capture.
        return AppAction::capture(CaptureMode::area, CaptureFollowUp::recognizeText);
    case MenuItem::recognizeTextFromFile:
        return AppAction::recognizeTextFromFile();
    // Takes a new area capture and pins it, unlike pinLast below, which sends a pin command and
    // starts no capture.
    case MenuItem::captureAndPin:
        return AppAction::capture(CaptureMode::area, CaptureFollowUp::pin);
    case MenuItem::pinLast:
        return AppAction::pin(PinCommand::pinLast());
    case MenuItem::editLast:
        return AppAction::editor(EditorCommand::openLast());
    case MenuItem::editClipboard:
        return AppAction::editor(EditorCommand::openClipboard());
    case MenuItem::openFile:
        // No file: the user picks one.
        return AppAction::editor(EditorCommand::openFile());
    case MenuItem::history:
        return AppAction::openHistory();
    case MenuItem::desktopIcons:
        return AppAction::toggleDesktopIcons();
    // Brings back one card, the most recently closed.
    case MenuItem::restoreThumbnail:
        return AppAction::quickAccess(QuickAccessCommand::restoreLast());
    case MenuItem::saveAllThumbnails:
        return AppAction::quickAccess(QuickAccessCommand::saveAll());
    case MenuItem::closeAllThumbnails:
        return AppAction::quickAccess(QuickAccessCommand::closeAll());
    case MenuItem::toggleThumbnails:
        return AppAction::quickAccess(QuickAccessCommand::toggleVisibility());
    }
    // Reaching this is undefined behaviour, so an integer or stored value must be checked before
    // it is cast to MenuItem.
    Q_UNREACHABLE();
}

// The section lives here and not in the enum's values, so moving an entry to another section means
// changing its case label.
MenuGroup group(MenuItem item)
{
    switch (item) {
    case MenuItem::captureArea:
    case MenuItem::capturePreviousArea:
    case MenuItem::captureFullscreen:
    case MenuItem::captureWindow:
    case MenuItem::captureScrolling:
    case MenuItem::captureTimed:
        return MenuGroup::capture;
    case MenuItem::recordArea:
    case MenuItem::recordWindow:
    case MenuItem::recordFullscreen:
        return MenuGroup::record;
    case MenuItem::recognizeText:
    case MenuItem::recognizeTextFromFile:
    case MenuItem::captureAndPin:
    case MenuItem::pinLast:
        return MenuGroup::textAndPins;
    case MenuItem::editLast:
    case MenuItem::editClipboard:
    case MenuItem::openFile:
    case MenuItem::history:
    // Stands with the edit and history entries although its action toggles the desktop icons.
    case MenuItem::desktopIcons:
        return MenuGroup::editAndHistory;
    case MenuItem::restoreThumbnail:
    case MenuItem::saveAllThumbnails:
    case MenuItem::closeAllThumbnails:
    case MenuItem::toggleThumbnails:
        return MenuGroup::thumbnails;
    }
    // As in action(), a value outside the enum must not get here.
    Q_UNREACHABLE();
}

} // namespace tarnwick
