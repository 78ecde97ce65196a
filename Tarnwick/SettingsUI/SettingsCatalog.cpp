/*
 * Turns each settings section into cards of rows, and the same rows into search items, so that
 * panes and search cannot drift apart. groups() picks the builder for a section, and searchItems()
 * walks the sections through groups(). The catalog keeps plain pointers to the store and services
 * it is given, so they must outlive it. follow() tells a receiver when something the rows depend
 * on has changed, and the static label functions word the values that pickers offer.
 */
#include "Tarnwick/SettingsUI/SettingsCatalog.h"

#include "Tarnwick/Platform/Storage/SettingsStore.h"
#include "Tarnwick/SettingsUI/SettingsText.h"

namespace tarnwick {

SettingsCatalog::SettingsCatalog(SettingsStore& store, LaunchAtLoginControlling& launchAtLogin, SoundPlaying& sound,
                                 HotkeyRegistry& hotkeys)
    : m_store(&store)
    , m_launchAtLogin(&launchAtLogin)
    , m_sound(&sound)
    , m_hotkeys(&hotkeys)
    , m_microphoneChanges([](QObject* receiver, std::function<void()> changed) {
        Microphones::onChange(receiver, std::move(changed));
    })
{
}

void SettingsCatalog::follow(QObject* receiver, std::function<void()> changed) const
{
    // The callback is copied into every connection, so it can run several times if several signals
    // fire. The connections end when the receiver is destroyed.
    for (auto signal : {&SettingsStore::screenshotChanged, &SettingsStore::generalChanged,
                        &SettingsStore::quickAccessChanged, &SettingsStore::historyChanged,
                        &SettingsStore::recordingChanged})
        QObject::connect(m_store, signal, receiver, changed);
    // An empty function is allowed here and means that only the store is followed.
    if (m_microphoneChanges)
        m_microphoneChanges(receiver, changed);
}

QList<SettingsGroup> SettingsCatalog::groups(SettingsSection section) const
{
    switch (section) {
    case SettingsSection::general:
        return general();
    case SettingsSection::menu:
        return menu();
    case SettingsSection::screenshots:
        return screenshots();
    case SettingsSection::capture:
        return capture();
    case SettingsSection::recording:
        return recording();
    case SettingsSection::quickAccess:
        return quickAccess();
    case SettingsSection::history:
        return history();
    case SettingsSection::text:
        return text();
    case SettingsSection::shortcuts:
        return shortcuts();
    case SettingsSection::about:
        // This section has no rows in the catalog, so it adds nothing to the search items either.
        return {};
    }
    return {};
}

// Builds the groups of every listed section anew on each call. An item carries its section's raw
// value and the row's own control function, not a finished widget.
QList<kestrin::SettingsSearchItem> SettingsCatalog::searchItems() const
{
    QList<kestrin::SettingsSearchItem> items;
    for (SettingsSection section : SettingsSections::all()) {
        for (const SettingsGroup& group : groups(section)) {
            for (const SettingsRow& row : group.rows) {
                // The card's title is searched too; a card without one adds an empty word,
                // which no query matches.
                items.append({rawValue(section), row.title, row.subtitle, row.keywords + QStringList{group.title.value_or(QString())},
                              row.content, row.madeFrom});
            }
        }
    }
    return items;
}

QString SettingsCatalog::retentionLabel(qint64 days)
{
    switch (days) {
    case 0:
        return settingsText("Forever");
    case 1:
        return settingsText("1 day");
    case 7:
        return settingsText("1 week");
    case 30:
        return settingsText("1 month");
    default:
        return settingsText("%1 days").arg(days);
    }
}

QString SettingsCatalog::autoCloseLabel(qint64 seconds)
{
    if (seconds == 0)
        return settingsText("Never");
    // Whole minutes only, with the rest dropped: 59 reads "After 59 s", 60 reads "After 1 min" and
    // so does 90.
    if (seconds > 59)
        return settingsText("After %1 min").arg(seconds / 60);
    return settingsText("After %1 s").arg(seconds);
}

QString SettingsCatalog::heightLabel(qint64 height)
{
    // Zero stands for no fixed height. Of the others only 2160 has a name of its own; 1080 reads
    // "1080p".
    if (height == 0)
        return settingsText("Like the screen");
    if (height == 2160)
        return QStringLiteral("4K (2160p)");
    return QString::number(height) + QLatin1Char('p');
}

QString SettingsCatalog::frameRateLabel(qint64 rate)
{
    return settingsText("%1 fps").arg(rate);
}

QString SettingsCatalog::countdownLabel(qint64 seconds)
{
    return seconds == 0 ? settingsText("Off") : settingsText("%1 s").arg(seconds);
}

QString SettingsCatalog::timerLabel(qint64 seconds)
{
    return settingsText("%1 s").arg(seconds);
}

QString SettingsCatalog::groupTitle(MenuGroup group)
{
    switch (group) {
    case MenuGroup::capture:
        return settingsText("Screenshots");
    case MenuGroup::record:
        return settingsText("Recording");
    case MenuGroup::textAndPins:
        return settingsText("Text and pins");
    case MenuGroup::editAndHistory:
        return settingsText("Editor and history");
    case MenuGroup::thumbnails:
        return settingsText("Thumbnails");
    }
    // Reached only by a value outside the cases above, which gets an empty title.
    return {};
}

} // namespace tarnwick
