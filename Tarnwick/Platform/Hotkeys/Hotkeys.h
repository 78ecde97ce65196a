#pragma once

#include "Tarnwick/Core/Commands/AppAction.h"
#include "Tarnwick/Platform/Hotkeys/ShortcutName.h"

#include <functional>
#include <optional>
#include <vector>

class QAction;

namespace tarnwick {

class HotkeyRegistry;

// The application's user-configurable shortcuts: 27 names, 25 of them bound to an action
// and registered as system-wide hot keys. Static members only; the registry that holds the
// user's choices and the grabs is passed in.
struct Hotkeys {
    Hotkeys() = delete;

    static constexpr Qt::KeyboardModifiers altShift = Qt::AltModifier | Qt::ShiftModifier;

    static constexpr ShortcutName captureFullscreen{"captureFullscreen", Shortcut{Qt::Key_3, altShift}};
    static constexpr ShortcutName captureArea{"captureArea", Shortcut{Qt::Key_D, altShift}};
    static constexpr ShortcutName captureWindow{"captureWindow", Shortcut{Qt::Key_5, altShift}};
    static constexpr ShortcutName capturePreviousArea{"capturePreviousArea", Shortcut{Qt::Key_6, altShift}};
    static constexpr ShortcutName captureTimedArea{"captureTimedArea"};
    static constexpr ShortcutName captureScrolling{"captureScrolling", Shortcut{Qt::Key_S, altShift}};
    static constexpr ShortcutName captureText{"captureText", Shortcut{Qt::Key_2, altShift}};
    static constexpr ShortcutName captureAreaAndPin{"captureAreaAndPin"};
    static constexpr ShortcutName captureAreaAndCopy{"captureAreaAndCopy"};
    static constexpr ShortcutName captureAreaAndSave{"captureAreaAndSave"};
    static constexpr ShortcutName captureAreaAndAnnotate{"captureAreaAndAnnotate"};
    static constexpr ShortcutName pinLast{"pinLast"};
    static constexpr ShortcutName unlockPins{"unlockPins"};
    // Key equivalents of the editor's "Copy Image" and "Copy and Close"; never global.
    static constexpr ShortcutName editorCopy{"editorCopy"};
    static constexpr ShortcutName editorCopyAndClose{"editorCopyAndClose", Shortcut{Qt::Key_C, Qt::ControlModifier}};
    static constexpr ShortcutName quickAccessCloseAll{"quickAccessCloseAll"};
    static constexpr ShortcutName quickAccessSaveAll{"quickAccessSaveAll"};
    static constexpr ShortcutName quickAccessRestore{"quickAccessRestore"};
    static constexpr ShortcutName quickAccessToggle{"quickAccessToggle"};
    static constexpr ShortcutName editLast{"editLast"};
    static constexpr ShortcutName openHistory{"openHistory"};
    static constexpr ShortcutName recordArea{"recordArea", Shortcut{Qt::Key_7, altShift}};
    static constexpr ShortcutName recordWindow{"recordWindow"};
    static constexpr ShortcutName recordScreen{"recordScreen"};
    static constexpr ShortcutName pauseRecording{"pauseRecording"};
    static constexpr ShortcutName toggleDesktopIcons{"toggleDesktopIcons"};
    static constexpr ShortcutName editClipboard{"editClipboard"};

    struct CaptureName {
        CaptureMode mode;
        ShortcutName name;
    };
    struct QuickAccessName {
        QuickAccessCommand command;
        ShortcutName name;
    };
    struct Binding {
        ShortcutName name;
        AppAction action;
    };

    // In the order of the capture modes.
    static const std::vector<CaptureName>& captureNames();
    static const std::vector<QuickAccessName>& quickAccessNames();
    // The 25 hot keys, in the order of registration and lookup.
    static const std::vector<Binding>& global();

    using ActionHandler = std::function<void(const AppAction&)>;
    // Adds to every name of global() a key-down handler that hands its action to `handler`.
    // Called once per run; each call adds further handlers.
    static void registerHandler(HotkeyRegistry& registry, const ActionHandler& handler);
    // Silences the names of global() or lets them fire again; editorCopy and
    // editorCopyAndClose are never touched.
    static void setPaused(HotkeyRegistry& registry, bool paused);

    // The name of the first entry of global() bound to the action.
    static std::optional<ShortcutName> name(const AppAction& action);
    // The display text of the action's current shortcut; none without a name or shortcut.
    static std::optional<QString> shortcutText(HotkeyRegistry& registry, const AppAction& action);
    // Makes the item show the action's shortcut and follow its changes; an action without a
    // name leaves the item as it is.
    static void showShortcut(HotkeyRegistry& registry, const AppAction& action, QAction* item);
    static void stopShowingShortcut(HotkeyRegistry& registry, QAction* item);
};

} // namespace tarnwick
