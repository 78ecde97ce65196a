// The General, Menu and History panes.
#include "Tarnwick/SettingsUI/SettingsCatalog.h"

#include "KestrinKit/KestrinDiagnostics/ReportsConsent.h"
#include "KestrinKit/KestrinSettingsUI/MenuPicker.h"
#include "KestrinKit/KestrinSettingsUI/SwitchControl.h"
#include "Tarnwick/Core/Commands/AppAction.h"
#include "Tarnwick/Core/Commands/MenuItem.h"
#include "Tarnwick/Platform/Storage/SettingsStore.h"
#include "Tarnwick/SettingsUI/CoverColorWell.h"
#include "Tarnwick/SettingsUI/LaunchAtLoginToggle.h"
#include "Tarnwick/SettingsUI/RowControls.h"
#include "Tarnwick/SettingsUI/SettingsText.h"
#include "Tarnwick/SettingsUI/ShutterSoundPicker.h"
#include "Tarnwick/SettingsUI/StoreBinding.h"
#include "Tarnwick/SharedUI/ActionTitles.h"

#include <QCheckBox>
#include <QHBoxLayout>

namespace tarnwick {

// Returns one card without title or footer. Each row carries a function that makes its control
// when called, and these functions hold references to the store, the login controller and the
// sound player, so all three must outlive the rows and the controls made from them.
QList<SettingsGroup> SettingsCatalog::general() const
{
    SettingsStore& store = *m_store;
    LaunchAtLoginControlling& login = *m_launchAtLogin;
    SoundPlaying& sound = *m_sound;
    QList<SettingsRow> rows{
        SettingsRow::make(settingsText("Launch at login"), settingsText("Start automatically after you log in"), {},
                          [&login] { return new LaunchAtLoginToggle(login); }),
        SettingsRow::make(settingsText("Show in tray"),
                          settingsText("When hidden, start brackwen again to get here"),
                          {QStringLiteral("icon"), QStringLiteral("значок"), QStringLiteral("tray"),
                           QStringLiteral("menu bar")},
                          [&store] { return RowControls::toggle(StoreBinding::general(store, &GeneralSettings::showMenuBarIcon)); }),
        SettingsRow::make(settingsText("Shutter sound"), settingsText("Plays when you pick it, so you can hear it"),
                          {QStringLiteral("sound"), QStringLiteral("звук")},
                          [&store, &sound] { return new ShutterSoundPicker(store, sound); }),
    };
    // Asked anew on each call. With no callback set, or with one that answers false, the row is
    // left out altogether, not shown disabled.
    if (m_reportsConfigured && m_reportsConfigured()) {
        rows.append(SettingsRow::make(
            kestrin::ReportsConsent::settingsTitle(), kestrin::ReportsConsent::explanation(),
            // The reports travel in the envelope format of the Sentry service.
            {QStringLiteral("Sentry"), QStringLiteral("report"), QStringLiteral("отчёт"), QStringLiteral("error"),
             QStringLiteral("ошибка")},
            [&store] { return RowControls::toggle(StoreBinding::general(store, &GeneralSettings::sendErrorReports)); }));
    }
    return {SettingsGroup{std::nullopt, std::nullopt, rows}};
}

// Makes one card for each menu group, with a checkbox for each of its items. The settings store
// the hidden items while the boxes show the visible ones, so the binding below inverts the
// meaning: an empty hidden set gives a page of ticked boxes.
QList<SettingsGroup> SettingsCatalog::menu() const
{
    SettingsStore& store = *m_store;
    QList<SettingsGroup> groups;
    const auto menuGroups = allCases<MenuGroup>();
    for (std::size_t i = 0; i < menuGroups.size(); ++i) {
        const MenuGroup group = menuGroups[i];
        SettingsGroup card{groupTitle(group), std::nullopt, {}};
        // Only the last card gets the footer, since its text is about the whole menu. With three
        // groups that is index 2, where i + 1 equals 3.
        if (i + 1 == menuGroups.size())
            card.footer = settingsText("Unchecked actions move into “More” at the bottom of the menu and keep their "
                                       "shortcuts. Settings and Quit are always in the menu.");
        for (MenuItem item : items(group)) {
            // The three functions read the value, write it and subscribe to changes. The item is
            // captured by value because the loop variable is gone by the time a control uses the
            // binding; the store is captured by reference.
            const kestrin::Binding<bool> shows{
                [&store, item] { return !store.general().hiddenMenuItems.contains(item); },
                [&store, item](const bool& on) {
                    // The inner function captures the locals by reference, so it has to run before
                    // changeGeneral() returns. Ticking a box removes the item from the hidden set
                    // and unticking inserts it.
                    store.changeGeneral([&](GeneralSettings& g) {
                        if (on)
                            g.hiddenMenuItems.remove(item);
                        else
                            g.hiddenMenuItems.insert(item);
                    });
                },
                [&store](QObject* receiver, std::function<void()> changed) {
                    // Using the receiver as the connection's context ends the subscription when
                    // the receiver is destroyed, so the callback cannot reach a deleted checkbox.
                    return QObject::connect(&store, &SettingsStore::generalChanged, receiver, std::move(changed));
                },
            };
            // The title comes from the item's action, so a checkbox is named by the same
            // ActionTitles lookup as the buttons on the About page.
            card.rows.append(SettingsRow::make(ActionTitles::title(action(item)), std::nullopt, {settingsText("menu")},
                                               [shows] {
                                                   // Each call makes a separate checkbox without a
                                                   // parent, and the caller has to take ownership. The
                                                   // binding is copied into the function because the
                                                   // local one ends with the loop pass.
                                                   auto* box = new QCheckBox;
                                                   // Set before the toggled signal is connected, so
                                                   // showing the stored state does not count as a click
                                                   // and writes nothing.
                                                   box->setChecked(shows.get());
                                                   // Writes only when the box differs from the store,
                                                   // which avoids a needless change when the two
                                                   // already agree.
                                                   QObject::connect(box, &QCheckBox::toggled, box, [shows](bool on) {
                                                       if (shows.get() != on)
                                                           shows.set(on);
                                                   });
                                                   // Brings the box up to date when general settings
                                                   // change elsewhere, for example through a second
                                                   // checkbox made from the same row.
                                                   shows.follow(box, [box, shows] {
                                                       // Without the blocker, setChecked() would emit
                                                       // toggled and run the writing handler in the middle
                                                       // of a store notification. The box still changes its
                                                       // look, as only its signals are held back.
                                                       const QSignalBlocker quiet(box);
                                                       box->setChecked(shows.get());
                                                   });
                                                   return static_cast<QWidget*>(box);
                                               }));
        }
        groups.append(card);
    }
    return groups;
}

QList<SettingsGroup> SettingsCatalog::history() const
{
    SettingsStore& store = *m_store;
    // Copied into a list of qint64, the type of the values offered and labelled below. The row's
    // function keeps its own copy, since this local ends with the call.
    QList<qint64> retention(HistorySettings::retentionChoices.begin(), HistorySettings::retentionChoices.end());
    SettingsGroup keep{settingsText("History"),
                       settingsText("Files you saved yourself are never deleted, only their copies in history."),
                       {SettingsRow::make(settingsText("Keep screenshots"), std::nullopt,
                                          {QStringLiteral("history"), QStringLiteral("история"), QStringLiteral("срок")},
                                          [&store, retention] {
                                              // The binding works on the plain number of days;
                                              // retentionLabel() supplies just the text shown for
                                              // it.
                                              return new kestrin::MenuPicker(
                                                  StoreBinding::history(store, &HistorySettings::retentionDays), retention,
                                                  std::function<QString(const qint64&)>(
                                                      [](const qint64& days) { return retentionLabel(days); }));
                                          })}};
    using Cover = HistorySettings::DesktopCover;
    SettingsGroup desktop{
        settingsText("Desktop"),
        std::nullopt,
        {SettingsRow::make(settingsText("Hide desktop icons while capturing"),
                           settingsText("Icons and widgets are covered for the moment of the screenshot"),
                           {QStringLiteral("icons"), QStringLiteral("значки"), QStringLiteral("widgets"),
                            QStringLiteral("виджеты")},
                           [&store] { return RowControls::toggle(StoreBinding::history(store, &HistorySettings::hideDesktopIcons)); }),
         SettingsRow::make(settingsText("Cover with"), std::nullopt, {QStringLiteral("wallpaper"), QStringLiteral("обои")},
                           [&store] {
                               // A row's function returns a single widget, so the picker and the
                               // colour well are wrapped in one container, which owns both through
                               // its layout.
                               auto* stack = new QWidget;
                               auto* layout = new QHBoxLayout(stack);
                               // Removes the layout's default margins, which would otherwise make
                               // this control taller and set it in from the row's edge.
                               layout->setContentsMargins(0, 0, 0, 0);
                               layout->setSpacing(8);
                               layout->addWidget(new kestrin::MenuPicker(
                                   StoreBinding::history(store, &HistorySettings::desktopCover),
                                   QList<Cover>{Cover::wallpaper, Cover::color},
                                   std::function<QString(const Cover&)>([](const Cover& cover) {
                                       return cover == Cover::wallpaper ? settingsText("Desktop picture")
                                                                        : settingsText("Color");
                                   })),
                                   0, Qt::AlignVCenter);
                               auto* well = new CoverColorWell(store);
                               layout->addWidget(well, 0, Qt::AlignVCenter);
                               // One function serves both the first display and later changes. It
                               // reads the store and not the picker, so the well also follows a
                               // change made elsewhere.
                               const auto showWell = [well, &store] {
                                   well->setVisible(store.history().desktopCover == Cover::color);
                               };
                               // The signal reports later changes only, so the first state has to
                               // be set by hand. With the desktop picture chosen, the well starts
                               // hidden.
                               showWell();
                               // The well is the connection's context as well as its target, so
                               // the captured pointer is not used after the well is destroyed.
                               QObject::connect(&store, &SettingsStore::historyChanged, well, showWell);
                               return stack;
                           })}};
    return {keep, desktop};
}

} // namespace tarnwick
