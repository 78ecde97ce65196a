/*
 * Holds the settings groups in memory and writes each through to the user defaults. The
 * constructor loads them all and then carries an old switch over; from then on the getters answer
 * from the members and do not read the defaults again. The set methods go through assign and the
 * change methods through change, and both update the member first, save it second and emit the
 * signal last. A directly connected slot therefore finds the new value already in the store.
 */
#include "Tarnwick/Platform/Storage/SettingsStore.h"

#include <QDir>

namespace tarnwick {

namespace {

// A value that is not the group's JSON object gives the group's defaults, silently.
template <typename T>
T load(const kestrin::UserDefaults& defaults, QStringView key)
{
    // fromJson answers an empty optional for a value it cannot read, and value_or then supplies
    // the defaults. The stored value is left alone here; only a later save of the group overwrites
    // it.
    return T::fromJson(defaults.value(key)).value_or(T::defaultValue());
}

} // namespace

// The defaults are kept by reference and must outlive the store, while the folders are held by
// value. The previous area skips load because none is a valid value for it. The migration edits
// groups loaded above, so it comes last; signals it emits reach nobody, as nothing can be
// connected yet.
SettingsStore::SettingsStore(kestrin::UserDefaults& defaults, const AppFolders& folders, QObject* parent)
    : QObject(parent),
      m_defaults(defaults),
      m_folders(folders),
      m_screenshot(load<ScreenshotSettings>(defaults, Keys::screenshot)),
      m_general(load<GeneralSettings>(defaults, Keys::general)),
      m_quickAccess(load<QuickAccessSettings>(defaults, Keys::quickAccess)),
      m_previousArea(PreviousArea::fromJson(defaults.value(Keys::previousArea))),
      m_history(load<HistorySettings>(defaults, Keys::history)),
      m_recording(load<RecordingSettings>(defaults, Keys::recording))
{
    migrateLegacyThumbnailSwitch();
}

void SettingsStore::setScreenshot(const ScreenshotSettings& value)
{
    assign(m_screenshot, value, Keys::screenshot, &SettingsStore::screenshotChanged);
}

void SettingsStore::setGeneral(const GeneralSettings& value)
{
    assign(m_general, value, Keys::general, &SettingsStore::generalChanged);
}

void SettingsStore::setQuickAccess(const QuickAccessSettings& value)
{
    assign(m_quickAccess, value, Keys::quickAccess, &SettingsStore::quickAccessChanged);
}

void SettingsStore::setPreviousArea(const std::optional<PreviousArea>& value)
{
    assign(m_previousArea, value, Keys::previousArea, &SettingsStore::previousAreaChanged);
}

void SettingsStore::setHistory(const HistorySettings& value)
{
    assign(m_history, value, Keys::history, &SettingsStore::historyChanged);
}

void SettingsStore::setRecording(const RecordingSettings& value)
{
    assign(m_recording, value, Keys::recording, &SettingsStore::recordingChanged);
}

void SettingsStore::changeScreenshot(const std::function<void(ScreenshotSettings&)>& edit)
{
    change(m_screenshot, edit, Keys::screenshot, &SettingsStore::screenshotChanged);
}

void SettingsStore::changeGeneral(const std::function<void(GeneralSettings&)>& edit)
{
    change(m_general, edit, Keys::general, &SettingsStore::generalChanged);
}

void SettingsStore::changeQuickAccess(const std::function<void(QuickAccessSettings&)>& edit)
{
    change(m_quickAccess, edit, Keys::quickAccess, &SettingsStore::quickAccessChanged);
}

void SettingsStore::changePreviousArea(const std::function<void(std::optional<PreviousArea>&)>& edit)
{
    change(m_previousArea, edit, Keys::previousArea, &SettingsStore::previousAreaChanged);
}

void SettingsStore::changeHistory(const std::function<void(HistorySettings&)>& edit)
{
    change(m_history, edit, Keys::history, &SettingsStore::historyChanged);
}

void SettingsStore::changeRecording(const std::function<void(RecordingSettings&)>& edit)
{
    change(m_recording, edit, Keys::recording, &SettingsStore::recordingChanged);
}

QString SettingsStore::saveFolder() const
{
    // A relative path would depend on the folder the process happened to start in.
    const std::optional<QString>& path = m_screenshot.saveFolderPath;
    // For example, "shots" or an empty path gives the default folder, while "/data/shots" is
    // answered unchanged. setSaveFolder stores a path without this check, so a relative one is
    // kept but not used.
    if (!path || !QDir::isAbsolutePath(*path))
        return m_folders.defaultSaveFolder();
    return *path;
}

void SettingsStore::setSaveFolder(const QString& path)
{
    changeScreenshot([&path](ScreenshotSettings& settings) {
        settings.saveFolderPath = path;
        settings.saveFolderBookmark.reset();
    });
}

template <typename T>
void SettingsStore::assign(T& group, const T& value, QStringView key, Signal changed)
{
    // Compared before the assignment, because afterwards the two would be equal and the signal
    // would never be sent.
    const bool differs = group != value;
    group = value;
    save(group, key);
    if (differs)
        emit(this->*changed)();
}

template <typename T>
void SettingsStore::change(T& group, const std::function<void(T&)>& edit, QStringView key, Signal changed)
{
    // The edit works on the stored group itself, so no old value is left to compare with.
    edit(group);
    save(group, key);
    emit(this->*changed)();
}

template <typename T>
void SettingsStore::save(const T& group, QStringView key)
{
    m_defaults.setValue(key, group.toJson());
}

// Being no template, this overload wins over the one above when assign and change save the
// previous area. An optional has no toJson, and none is stored as an absent key.
void SettingsStore::save(const std::optional<PreviousArea>& area, QStringView key)
{
    if (area)
        m_defaults.setValue(key, area->toJson());
    else
        m_defaults.remove(key);
}

// Older versions had an on/off switch for the thumbnail cards. Turned off, it meant that no
// card appears, which is now said by an after-capture action that shows none.
void SettingsStore::migrateLegacyThumbnailSwitch()
{
    if (!m_quickAccess.legacyTurnedOff)
        return;
    // Only the action that shows the card is replaced; another choice of the user stays.
    if (m_screenshot.afterCapture == AfterCaptureAction::showThumbnail)
        changeScreenshot([](ScreenshotSettings& settings) { settings.afterCapture = AfterCaptureAction::nothing; });
    // The screenshot group goes first, so the old switch is dropped only after its replacement has
    // been written.
    save(m_screenshot, Keys::screenshot);
    // The written form has no field for the old switch, so reading it back drops it.
    save(m_quickAccess, Keys::quickAccess);
    setQuickAccess(load<QuickAccessSettings>(m_defaults, Keys::quickAccess));
}

} // namespace tarnwick
