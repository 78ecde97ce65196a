/*
 * Gives each test a catalog wired to a store and a hot-key registry that share one defaults
 * object, plus fakes whose public fields a test sets beforehand or reads afterwards. The usual
 * path is to ask the catalog for cards, find a row by title, make its control and then look at the
 * store or a fake.
 */
#pragma once

// The settings window's services for the tests: the real settings store and hot-key
// registry over a defaults file in the test's fresh home, a fake key grabber, a login item
// and a sound player that only remember what they were asked.

#include "KestrinKit/KestrinSystem/UserDefaults.h"
#include "Tarnwick/Core/Commands/AppAction.h"
#include "Tarnwick/Platform/Hotkeys/HotkeyRegistry.h"
#include "Tarnwick/Platform/Hotkeys/Hotkeys.h"
#include "Tarnwick/Platform/Storage/SettingsStore.h"
#include "Tarnwick/Platform/System/LaunchAtLoginControlling.h"
#include "Tarnwick/Platform/System/SoundPlaying.h"
#include "Tarnwick/Platform/tests/Hotkeys/FakeKeyGrabber.h"
#include "Tarnwick/SettingsUI/SettingsCatalog.h"
#include "tests/support/RunUntil.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace tarnwick::testing {

// Stands in for the desktop's login item; the answer chosen by the test decides what a request
// does.
class FakeLogin final : public LaunchAtLoginControlling {
public:
    enum class Answer { obeys, refuses, asksApproval };

    bool isEnabled() const override { return enabled; }
    bool needsApproval() const override { return approval; }
    bool setEnabled(bool wish) override
    {
        ++attempts;
        switch (answer) {
        case Answer::obeys:
            enabled = wish;
            break;
        case Answer::refuses:
            break;
        // A wish to turn on leaves the item off and waiting for approval; a wish to turn off
        // withdraws the wait.
        case Answer::asksApproval:
            approval = wish;
            enabled = false;
            break;
        }
        // Returns the resulting state, not success: a refused request to turn off an enabled item
        // returns true.
        return enabled;
    }
    void openSystemSettings() override { ++opened; }

    Answer answer = Answer::obeys;
    bool enabled = false;
    bool approval = false;
    int attempts = 0;
    int opened = 0;
};

class FakeSoundPlayer final : public SoundPlaying {
public:
    void play(CaptureSound sound) override { played.append(sound); }
    QList<CaptureSound> played;
};

class SettingsFixture : public ::testing::Test {
protected:
    SettingsFixture()
    {
        Hotkeys::registerHandler(hotkeys, [this](const AppAction& action) { fired.append(action); });
    }

    // The defaults file as it is on disk now.
    QJsonObject fileValues() const
    {
        QFile file(defaults->filePath());
        // An unreadable file, like invalid JSON below, gives an empty object.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    // Returns the first row with this title. The pointer leads into the caller's list and is valid
    // no longer than the list's rows.
    static const SettingsRow* row(const QList<SettingsGroup>& groups, const QString& title)
    {
        for (const SettingsGroup& group : groups) {
            for (const SettingsRow& r : group.rows) {
                if (r.title == title)
                    return &r;
            }
        }
        return nullptr;
    }

    // A row's control, made as a page makes it; owned by the test.
    template <class Control = QWidget>
    std::unique_ptr<Control> control(const QList<SettingsGroup>& groups, const QString& title)
    {
        const SettingsRow* found = row(groups, title);
        if (!found || !found->content) {
            ADD_FAILURE() << "no control for " << title.toStdString();
            return nullptr;
        }
        QWidget* made = found->content();
        auto* typed = qobject_cast<Control*>(made);
        if (!typed) {
            ADD_FAILURE() << title.toStdString() << " has a control of another kind: " << made->metaObject()->className();
            // Nobody owns the widget yet, so a control of the wrong type is deleted here.
            delete made;
            return nullptr;
        }
        return std::unique_ptr<Control>(typed);
    }

    // The order of these members matters: the store and the registry refer to the defaults, and
    // the catalog refers to the four before it. Members are built from the top and destroyed from
    // the bottom.
    std::unique_ptr<kestrin::UserDefaults> defaults = std::make_unique<kestrin::UserDefaults>();
    SettingsStore store{*defaults};
    FakeKeyGrabber grabber;
    HotkeyRegistry hotkeys{*defaults, grabber};
    FakeLogin login;
    FakeSoundPlayer sound;
    SettingsCatalog catalog{store, login, sound, hotkeys};
    QList<AppAction> fired;
};

} // namespace tarnwick::testing
