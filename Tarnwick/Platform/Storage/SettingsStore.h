#pragma once

#include "Tarnwick/Core/Settings/GeneralSettings.h"
#include "Tarnwick/Core/Settings/HistorySettings.h"
#include "Tarnwick/Core/Geometry/PreviousArea.h"
#include "Tarnwick/Core/Settings/QuickAccessSettings.h"
#include "Tarnwick/Core/Settings/RecordingSettings.h"
#include "Tarnwick/Core/Settings/ScreenshotSettings.h"
#include "Tarnwick/Platform/Storage/AppFolders.h"
#include "KestrinKit/KestrinSystem/UserDefaults.h"

#include <QObject>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>

namespace tarnwick {

// Every user setting of the application, in six groups, each kept as one JSON value in the
// user defaults. A change is stored the moment it is made; there is no Apply step. Each group
// has its own change signal, emitted after the new value is stored and written.
//
// Main thread only.
class SettingsStore : public QObject {
    Q_OBJECT

public:
    struct Keys {
        static constexpr QStringView screenshot = u"screenshotSettings";
        static constexpr QStringView general = u"generalSettings";
        static constexpr QStringView quickAccess = u"quickAccessSettings";
        static constexpr QStringView previousArea = u"previousArea";
        static constexpr QStringView history = u"historySettings";
        static constexpr QStringView recording = u"recordingSettings";
    };

    // Reads every group (an unreadable one takes its defaults) and carries the thumbnail
    // switch of older versions over; writes nothing else.
    explicit SettingsStore(kestrin::UserDefaults& defaults, const AppFolders& folders = AppFolders::current(),
                           QObject* parent = nullptr);

    const ScreenshotSettings& screenshot() const { return m_screenshot; }
    const GeneralSettings& general() const { return m_general; }
    const QuickAccessSettings& quickAccess() const { return m_quickAccess; }
    const std::optional<PreviousArea>& previousArea() const { return m_previousArea; }
    const HistorySettings& history() const { return m_history; }
    const RecordingSettings& recording() const { return m_recording; }

    // Whole groups: written every time, signalled only when the value differs.
    // None for the previous area removes its key.
    void setScreenshot(const ScreenshotSettings& value);
    void setGeneral(const GeneralSettings& value);
    void setQuickAccess(const QuickAccessSettings& value);
    void setPreviousArea(const std::optional<PreviousArea>& value);
    void setHistory(const HistorySettings& value);
    void setRecording(const RecordingSettings& value);

    // Fields changed in place: always written and always signalled, changed or not.
    void changeScreenshot(const std::function<void(ScreenshotSettings&)>& change);
    void changeGeneral(const std::function<void(GeneralSettings&)>& change);
    void changeQuickAccess(const std::function<void(QuickAccessSettings&)>& change);
    void changePreviousArea(const std::function<void(std::optional<PreviousArea>&)>& change);
    void changeHistory(const std::function<void(HistorySettings&)>& change);
    void changeRecording(const std::function<void(RecordingSettings&)>& change);

    // The folder captures are saved to: the chosen one, whether or not it still exists (the
    // saver reports a missing one), else the default save folder.
    QString saveFolder() const;
    // Only the path is kept; a bookmark of an older version is dropped.
    void setSaveFolder(const QString& path);

signals:
    void screenshotChanged();
    void generalChanged();
    void quickAccessChanged();
    void previousAreaChanged();
    void historyChanged();
    void recordingChanged();

private:
    using Signal = void (SettingsStore::*)();

    template <typename T>
    void assign(T& group, const T& value, QStringView key, Signal changed);
    template <typename T>
    void change(T& group, const std::function<void(T&)>& edit, QStringView key, Signal changed);
    template <typename T>
    void save(const T& group, QStringView key);
    void save(const std::optional<PreviousArea>& area, QStringView key);

    void migrateLegacyThumbnailSwitch();

    kestrin::UserDefaults& m_defaults;
    AppFolders m_folders;
    ScreenshotSettings m_screenshot;
    GeneralSettings m_general;
    QuickAccessSettings m_quickAccess;
    std::optional<PreviousArea> m_previousArea;
    HistorySettings m_history;
    RecordingSettings m_recording;
};

} // namespace tarnwick
