/*
 * Builds the data and widgets of a settings window around one TestSettings object. Controls reach
 * it through bindings: a getter to read, a setter to write, and an observer that connects a
 * callback to changed(), so a control on a page and its twin in the search results work on the
 * same value. Sections are matched by id string, which must be the same in testBlocks,
 * testSearchItems and testPage. The settings must outlive the widgets and search items, whose
 * lambdas hold their address.
 */
#pragma once

// A small settings window for the tests: a settings group with a change signal, four
// sections, their pages and their search items (the self-timer row carries a Russian
// keyword, as the application's rows do).

#include "KestrinKit/KestrinSettingsUI/Binding.h"
#include "KestrinKit/KestrinSettingsUI/MenuPicker.h"
#include "KestrinKit/KestrinSettingsUI/SettingRow.h"
#include "KestrinKit/KestrinSettingsUI/SettingsCard.h"
#include "KestrinKit/KestrinSettingsUI/SettingsPage.h"
#include "KestrinKit/KestrinSettingsUI/SettingsSearchItem.h"
#include "KestrinKit/KestrinSettingsUI/SettingsSectionInfo.h"
#include "KestrinKit/KestrinSettingsUI/SettingsShell.h"
#include "KestrinKit/KestrinSettingsUI/SwitchControl.h"
#include "KestrinKit/KestrinSettingsUI/ToggleRow.h"

#include <QObject>

namespace kestrin::testing {

class TestSettings : public QObject {
    Q_OBJECT

public:
    bool playSound() const { return m_playSound; }
    void setPlaySound(bool on)
    {
        // An unchanged value neither counts nor signals, so a control that writes back what it was
        // just told cannot start a loop: from true, setting true leaves writes at 0, setting false
        // makes it 1.
        if (on == m_playSound)
            return;
        m_playSound = on;
        ++writes;
        emit changed();
    }
    int timerSeconds() const { return m_timerSeconds; }
    void setTimerSeconds(int seconds)
    {
        if (seconds == m_timerSeconds)
            return;
        m_timerSeconds = seconds;
        // Value and count are both updated before the signal, so a slot that reads them sees the
        // new state.
        ++writes;
        emit changed();
    }

    Binding<bool> playSoundBinding()
    {
        return {[this] { return playSound(); }, [this](bool on) { setPlaySound(on); }, observer()};
    }
    Binding<int> timerBinding()
    {
        return {[this] { return timerSeconds(); }, [this](int s) { setTimerSeconds(s); }, observer()};
    }

    // Counts changes of either setting, not setter calls.
    int writes = 0;

signals:
    void changed();

private:
    // The receiver is the context of the connection, so Qt drops the callback when the receiver is
    // destroyed; the returned handle allows an earlier disconnect.
    std::function<QMetaObject::Connection(QObject*, std::function<void()>)> observer()
    {
        return [this](QObject* receiver, std::function<void()> f) {
            return QObject::connect(this, &TestSettings::changed, receiver, std::move(f));
        };
    }

    bool m_playSound = true;
    int m_timerSeconds = 5;
};

// Needs a running QGuiApplication, because it creates a QPixmap.
inline QIcon squareSymbol()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::black);
    return QIcon(pixmap);
}

inline SettingsShell::Blocks testBlocks()
{
    return {{{QStringLiteral("general"), QStringLiteral("General"), squareSymbol(), QColor(142, 142, 147)}},
            {{QStringLiteral("screenshots"), QStringLiteral("Screenshots"), squareSymbol(), QColor(0, 122, 255)},
             {QStringLiteral("recording"), QStringLiteral("Recording"), squareSymbol(), QColor(255, 59, 48)}},
            {{QStringLiteral("about"), QStringLiteral("About"), squareSymbol(), QColor(88, 86, 214)}}};
}

// Makes a new picker on each call, since a widget can have only one parent and the page and the
// search item each need their own.
inline QWidget* timerPicker(TestSettings& settings)
{
    return new MenuPicker(settings.timerBinding(), QList<int>{3, 5, 10},
                          std::function<QString(const int&)>([](const int& s) { return QStringLiteral("%1 s").arg(s); }));
}

// One search item per row of the pages below, in page order.
inline QList<SettingsSearchItem> testSearchItems(TestSettings& settings)
{
    // Captured by value in the factories, which can run after this function has returned. An item
    // with {} as its last field has no control factory.
    TestSettings* s = &settings;
    return {
        {QStringLiteral("general"), QStringLiteral("Launch at login"), std::nullopt,
         {QStringLiteral("startup"), QStringLiteral("автозапуск")}, {}},
        {QStringLiteral("screenshots"), QStringLiteral("Play sound"), QStringLiteral("A shutter sound after each capture"),
         {QStringLiteral("sound"), QStringLiteral("звук"), QStringLiteral("Capture")},
         [s] { return new SwitchControl(s->playSoundBinding()); }},
        {QStringLiteral("screenshots"), QStringLiteral("Self-Timer"), QStringLiteral("Seconds before a timed capture"),
         {QStringLiteral("delay"), QStringLiteral("таймер"), QStringLiteral("Capture")},
         [s] { return timerPicker(*s); }},
        {QStringLiteral("recording"), QStringLiteral("Frame rate"), std::nullopt, {QStringLiteral("fps")}, {}},
        {QStringLiteral("recording"), QStringLiteral("Countdown"), QStringLiteral("Seconds to wait first"),
         {QStringLiteral("timer"), QStringLiteral("обратный отсчёт")}, {}},
    };
}

// The pages: the same rows on cards, their controls bound to the same settings.
inline QWidget* testPage(TestSettings& settings, const QString& section)
{
    auto* page = new SettingsPage;
    page->setObjectName(section);
    // Other sections give an empty page, told apart by its object name.
    if (section == QStringLiteral("screenshots")) {
        auto* card = new SettingsCard(QStringLiteral("Capture"));
        card->addRow(new ToggleRow(QStringLiteral("Play sound"), QStringLiteral("A shutter sound after each capture"),
                                   settings.playSoundBinding()));
        card->addRow(new SettingRow(QStringLiteral("Self-Timer"), QStringLiteral("Seconds before a timed capture"),
                                    std::nullopt, timerPicker(settings)));
        page->addWidget(card);
    }
    return page;
}

} // namespace kestrin::testing
