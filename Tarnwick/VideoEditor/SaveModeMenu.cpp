/*
 * Builds a menu of two independent choices, where to save and whether to compress, and keeps it in
 * step with the stored settings. A click goes through write() into the settings, and sync() then
 * sets the button and the check marks from what is stored. The menu holds no choice of its own, so
 * a change made elsewhere shows here too, through recordingChanged.
 */
#include "Tarnwick/VideoEditor/SaveModeMenu.h"

#include "Tarnwick/Platform/Storage/SettingsStore.h"
#include "Tarnwick/SharedUI/SymbolIcon.h"
#include "Tarnwick/VideoEditor/SaveSettingsTexts.h"
#include "Tarnwick/VideoEditor/VideoEditorText.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QMenu>

namespace tarnwick {

SaveModeMenu::SaveModeMenu(SettingsStore& settings, std::function<void()> setUpCompression, QWidget* parent)
    : QToolButton(parent), m_settings(settings)
{
    setObjectName(QStringLiteral("saveModeMenu"));
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setToolTip(videoEditorText("How Save saves; remembered for next time"));
    auto* menu = new QMenu(this);
    menu->addSection(videoEditorText("Where"));
    auto* where = new QActionGroup(menu);
    m_replace = menu->addAction(videoEditorText("Replace the current video"));
    m_newFile = menu->addAction(videoEditorText("Save as a separate file"));
    menu->addSection(videoEditorText("How"));
    auto* how = new QActionGroup(menu);
    m_uncompressed = menu->addAction(videoEditorText("No compression"));
    // The text names the current height and quality, so sync() fills it in.
    m_compressed = menu->addAction(QString());
    m_setUp = menu->addAction(videoEditorText("Set Up Compression…"));
    // An action group is exclusive by default, so one choice of each pair is checked at a time.
    // The setup entry belongs to neither group, as it is a command and not a choice.
    for (QAction* choice : {m_replace, m_newFile})
        where->addAction(choice)->setCheckable(true);
    for (QAction* choice : {m_uncompressed, m_compressed})
        how->addAction(choice)->setCheckable(true);
    setMenu(menu);

    // Each entry changes its own half and passes on the other as stored at the time of the click:
    // choosing to replace keeps the compression setting. These listen to triggered, which
    // setChecked() does not emit, so sync() cannot set off another write.
    connect(m_replace, &QAction::triggered, this, [this] { write(true, m_settings.recording().editorSave.compresses); });
    connect(m_newFile, &QAction::triggered, this, [this] { write(false, m_settings.recording().editorSave.compresses); });
    connect(m_uncompressed, &QAction::triggered, this, [this] { write(m_settings.recording().editorSave.replaces, false); });
    connect(m_compressed, &QAction::triggered, this, [this] { write(m_settings.recording().editorSave.replaces, true); });
    connect(m_setUp, &QAction::triggered, this, [setUp = std::move(setUpCompression)] {
        // An empty function is allowed; the entry then does nothing.
        if (setUp)
            setUp();
    });
    connect(&settings, &SettingsStore::recordingChanged, this, &SaveModeMenu::sync);
    sync();
}

void SaveModeMenu::write(bool replaces, bool compresses)
{
    // The whole recording settings are copied and written back, so that everything outside these
    // two fields stays as it was.
    RecordingSettings recording = m_settings.recording();
    recording.editorSave.replaces = replaces;
    recording.editorSave.compresses = compresses;
    m_settings.setRecording(recording);
    sync();
}

void SaveModeMenu::sync()
{
    const VideoSaveSettings& mode = m_settings.recording().editorSave;
    setText(SaveSettingsTexts::summary(mode));
    m_symbol = mode.replaces ? QStringLiteral("arrow.triangle.2.circlepath") : QStringLiteral("doc.badge.plus");
    setIcon(SymbolIcon::icon(m_symbol, palette().color(QPalette::ButtonText)));
    m_replace->setChecked(mode.replaces);
    m_newFile->setChecked(!mode.replaces);
    m_uncompressed->setChecked(!mode.compresses);
    m_compressed->setChecked(mode.compresses);
    m_compressed->setText(SaveSettingsTexts::compressedChoice(mode));
}

} // namespace tarnwick
