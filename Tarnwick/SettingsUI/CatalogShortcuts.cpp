// The Quick Access, Text Recognition and Shortcuts panes.
#include "Tarnwick/SettingsUI/SettingsCatalog.h"

#include "KestrinKit/KestrinSettingsUI/MenuPicker.h"
#include "KestrinKit/KestrinSettingsUI/SegmentedPicker.h"
#include "Tarnwick/Core/Commands/AppAction.h"
#include "Tarnwick/Platform/Hotkeys/Hotkeys.h"
#include "Tarnwick/Platform/Storage/SettingsStore.h"
#include "Tarnwick/Platform/System/KeyboardShortcutsPanel.h"
#include "Tarnwick/Platform/System/LiveProgramLauncher.h"
#include "Tarnwick/SettingsUI/RowControls.h"
#include "Tarnwick/SettingsUI/SettingsText.h"
#include "Tarnwick/SettingsUI/StoreBinding.h"
#include "Tarnwick/SharedUI/ActionTitles.h"
#include "Tarnwick/SharedUI/ShortcutField.h"

#include <QPushButton>

namespace tarnwick {

namespace {

// The footer under the desktop's own screenshot keys, looked up by its key.
QString systemShortcutsHint()
{
    // When settingsText returns the key unchanged, that is taken as no translation under this key,
    // and the English sentence below is passed to settingsText in its place.
    const char* key = "shortcuts.system.hint";
    const QString translated = settingsText(key);
    if (translated != QLatin1String(key))
        return translated;
    return settingsText("The desktop takes these keys for its own screenshots. To give one of them to Brackwen, "
                        "change or turn it off in the desktop's keyboard settings first.");
}

} // namespace

// One card of three rows. Each row is given a function that makes its control, so no widget is
// built here; the control reads and writes one member of QuickAccessSettings through a
// StoreBinding.
QList<SettingsGroup> SettingsCatalog::quickAccess() const
{
    // The lambdas below capture this reference by reference, which binds them to the store itself
    // and not to the local name. They stay usable after this function returns, for as long as the
    // store lives.
    SettingsStore& store = *m_store;
    using Corner = QuickAccessSettings::Corner;
    // The choices are copied into a QList for the picker. That list is local, so the lambda that
    // uses it captures it by value; captured by reference it would dangle once the rows are
    // returned.
    const QList<qint64> autoClose(QuickAccessSettings::autoCloseChoices.begin(), QuickAccessSettings::autoCloseChoices.end());
    SettingsGroup appearance{settingsText("Appearance"),
                             settingsText("The thumbnail appears when “After capture → Show” is set to Thumbnail."),
                             {}};
    appearance.rows = {
        SettingsRow::make(settingsText("Position"), std::nullopt, {},
                          [&store] {
                              return new kestrin::SegmentedPicker(
                                  StoreBinding::quickAccess(store, &QuickAccessSettings::corner),
                                  QList<Corner>{Corner::bottomLeft, Corner::bottomRight},
                                  std::function<QString(const Corner&)>([](const Corner& c) {
                                      // Any corner other than bottomLeft reads as "Bottom right",
                                      // which is enough for the two values offered above.
                                      return c == Corner::bottomLeft ? settingsText("Bottom left") : settingsText("Bottom right");
                                  }));
                          }),
        SettingsRow::make(settingsText("Large thumbnail"), std::nullopt, {},
                          [&store] { return RowControls::toggle(StoreBinding::quickAccess(store, &QuickAccessSettings::isLarge)); }),
        SettingsRow::make(settingsText("Close automatically"), settingsText("Hovering pauses the timer"), {},
                          [&store, autoClose] {
                              return new kestrin::MenuPicker(StoreBinding::quickAccess(store, &QuickAccessSettings::autoCloseSeconds),
                                                             autoClose, std::function<QString(const qint64&)>([](const qint64& s) {
                                                                 // The stored value stays in seconds and only its
                                                                 // wording changes: 0 reads "Never", 30 would read
                                                                 // "After 30 s" and 120 "After 2 min".
                                                                 return autoCloseLabel(s);
                                                             }));
                          }),
    };
    return {appearance};
}

// A single untitled card with one row. The keyword OCR is handed on to the search items, since
// neither the title nor the subtitle contains that word.
QList<SettingsGroup> SettingsCatalog::text() const
{
    SettingsStore& store = *m_store;
    return {SettingsGroup{
        std::nullopt,
        settingsText("Text is recognized on this computer; nothing is sent anywhere. A QR code in the area is copied "
                     "instead of text."),
        {SettingsRow::make(settingsText("Keep line breaks"),
                           settingsText("Off: lines are joined into paragraphs, hyphenated words are merged"),
                           {QStringLiteral("OCR")}, [&store] {
                               return RowControls::toggle(StoreBinding::screenshot(store, &ScreenshotSettings::ocrKeepLineBreaks));
                           })}}};
}

// Finds the title and the shortcut name that belong to an action, then leaves the making of the
// control to the overload below.
SettingsRow SettingsCatalog::recorder(const AppAction& action) const
{
    const QString title = ActionTitles::title(action);
    if (const std::optional<ShortcutName> name = Hotkeys::name(action))
        return recorder(title, *name);
    // An action for which Hotkeys::name gives nothing still gets its titled row, but with an empty
    // control function and without the keywords of the recorder rows.
    return SettingsRow::make(title, std::nullopt, {}, {});
}

// Used directly where the title is fixed by the caller, as for the two editor commands in
// shortcuts(). The keywords are the same on every row made here, so a search can match the kind of
// row even when its title says nothing about shortcuts.
SettingsRow SettingsCatalog::recorder(const QString& title, const ShortcutName& name) const
{
    // The pointer is copied to a local so that the lambda holds it and the name by value instead
    // of capturing this. The field can then be made without the catalog, provided the registry
    // still exists.
    HotkeyRegistry* hotkeys = m_hotkeys;
    return SettingsRow::make(title, std::nullopt,
                             {QStringLiteral("shortcut"), QStringLiteral("сочетание"), QStringLiteral("hotkey")},
                             [hotkeys, name] { return new ShortcutField(*hotkeys, name); });
}

// The result is empty when KeyboardShortcutsPanel has nothing for this desktop. Otherwise the
// panel supplies the subtitle as well as the program and arguments that the button starts.
std::optional<SettingsRow> SettingsCatalog::systemShortcutsRow() const
{
    const std::optional<KeyboardShortcutsPanel> panel = KeyboardShortcutsPanel::forThisDesktop();
    if (!panel)
        return std::nullopt;
    // The launcher pointer may be null, which is settled at the click. It and the panel are
    // captured by value because the click comes after this function has returned.
    ProgramLaunching* launcher = m_launcher;
    return SettingsRow::make(settingsText("System screenshot shortcuts"), panel->screenshotKeys, {}, [launcher, panel] {
        auto* button = new QPushButton(settingsText("Open Keyboard Shortcuts…"));
        // The button is also the context object, so the connection and the copies it holds go away
        // when the button is destroyed.
        QObject::connect(button, &QPushButton::clicked, button, [launcher, panel] {
            // Used only when the catalog holds no launcher. It lives on the stack for this one
            // click, so the reference taken from it is good only until the handler returns.
            LiveProgramLauncher live;
            ProgramLaunching& starter = launcher ? *launcher : live;
            starter.launch(panel->program, panel->arguments);
        });
        return button;
    });
}

// Most rows come from lists of actions through recorder(action), so adding an action to a list is
// enough to give it a row here and an entry in searchItems(), which reads the same groups.
QList<SettingsGroup> SettingsCatalog::shortcuts() const
{
    using F = CaptureFollowUp;
    // Leaving out the second argument means F::standard, so capture(CaptureMode::area) and
    // capture(CaptureMode::area, F::copy) are two actions with a row each.
    const auto capture = [](CaptureMode mode, F then = F::standard) { return AppAction::capture(mode, then); };
    SettingsGroup captureGroup{settingsText("Capture"), std::nullopt, {}};
    // Nine rows: six modes with the standard follow-up, then the area mode three more times with
    // copy, save and annotate.
    for (const AppAction& action :
         {capture(CaptureMode::area), capture(CaptureMode::previousArea), capture(CaptureMode::fullscreen),
          capture(CaptureMode::window), capture(CaptureMode::timedArea), capture(CaptureMode::scrolling),
          capture(CaptureMode::area, F::copy), capture(CaptureMode::area, F::save), capture(CaptureMode::area, F::annotate)})
        captureGroup.rows.append(recorder(action));

    SettingsGroup recordGroup{settingsText("Recording"), settingsText("The record shortcut also stops a running recording."), {}};
    for (const AppAction& action : {AppAction::record(RecordMode::area), AppAction::record(RecordMode::window),
                                    AppAction::record(RecordMode::fullscreen),
                                    AppAction::recording(RecordingCommand::pauseOrResume)})
        recordGroup.rows.append(recorder(action));

    SettingsGroup pinsGroup{settingsText("Text and pins"), std::nullopt, {}};
    // The first two are area captures that differ from those in the capture card only by their
    // follow-up; they are listed here and not there.
    for (const AppAction& action : {capture(CaptureMode::area, F::recognizeText), capture(CaptureMode::area, F::pin),
                                    AppAction::pin(PinCommand::pinLast()), AppAction::pin(PinCommand::unlockAll())})
        pinsGroup.rows.append(recorder(action));

    SettingsGroup cardsGroup{settingsText("Quick Access"), std::nullopt, {}};
    for (const AppAction& action :
         {AppAction::quickAccess(QuickAccessCommand::closeAll()), AppAction::quickAccess(QuickAccessCommand::saveAll()),
          AppAction::quickAccess(QuickAccessCommand::restoreLast()),
          AppAction::quickAccess(QuickAccessCommand::toggleVisibility())})
        cardsGroup.rows.append(recorder(action));

    // The editor's names are its menu's titles, the same in every language.
    SettingsGroup editorWindow{settingsText("In the editor window"), std::nullopt,
                               {recorder(QStringLiteral("Copy Image"), Hotkeys::editorCopy),
                                recorder(QStringLiteral("Copy and Close"), Hotkeys::editorCopyAndClose)}};

    // The footer starts out empty and is filled below only together with the system row.
    SettingsGroup editorGroup{settingsText("Editor"), std::nullopt, {}};
    for (const AppAction& action : {AppAction::editor(EditorCommand::openLast()), AppAction::editor(EditorCommand::openClipboard()),
                                    AppAction::openHistory(), AppAction::toggleDesktopIcons()})
        editorGroup.rows.append(recorder(action));
    // Only a desktop with a page of its own to open gets the row, and the hint that goes with it.
    if (std::optional<SettingsRow> system = systemShortcutsRow()) {
        editorGroup.rows.append(*system);
        editorGroup.footer = systemShortcutsHint();
    }

    return {captureGroup, recordGroup, pinsGroup, cardsGroup, editorWindow, editorGroup};
}

} // namespace tarnwick
