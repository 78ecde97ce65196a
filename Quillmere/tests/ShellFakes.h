/*
 * Builds the services that a shell test runs on and hands them over as one Dependencies value. The
 * fakes defined here give fixed or test-set results, and some keep a record: FakeRelauncher writes
 * into the events list it shares with the desktop fake, FakeRecorder into a list of its own. The
 * settings, the library and the hotkey registry are made from neighbouring members, so the order
 * of declaration matters. On destruction the global thread pool and the event queue are drained
 * before any member goes.
 */
#pragma once

#include "KestrinKit/KestrinSystem/UserDefaults.h"
#include "Quillmere/Dependencies.h"
#include "Tarnwick/CaptureLibrary/tests/LibraryTestSupport.h"
#include "Tarnwick/CaptureUI/tests/CaptureFakes.h"
#include "Tarnwick/Platform/Hotkeys/HotkeyRegistry.h"
#include "Tarnwick/Platform/Media/ScreenRecording.h"
#include "Tarnwick/Platform/System/AppRelaunching.h"
#include "Tarnwick/Platform/System/LaunchAtLoginControlling.h"
#include "Tarnwick/Platform/Text/TextRecognizing.h"
#include "Tarnwick/Platform/tests/Hotkeys/FakeKeyGrabber.h"

#include <QCoreApplication>
#include <QDir>
#include <QFuture>
#include <QPromise>
#include <QStringList>
#include <QThreadPool>

#include <QCoro/QCoroFuture>

#include <memory>

namespace quillmere::testing {

using namespace tarnwick;
using namespace tarnwick::testing;

// Nothing is remembered: after setEnabled(true), which itself returns false, isEnabled() still
// says false.
class FakeLaunchAtLogin final : public LaunchAtLoginControlling {
public:
    bool isEnabled() const override { return false; }
    bool needsApproval() const override { return false; }
    bool setEnabled(bool) override { return false; }
    void openSystemSettings() override { }
};

class FakeRelauncher final : public AppRelaunching {
public:
    // Keeps a reference, so the list has to outlive this object.
    explicit FakeRelauncher(QStringList& events) : m_events(events) { }
    void relaunch() override { m_events.append(QStringLiteral("relaunch")); }

private:
    QStringList& m_events;
};

class FakeTextRecognizer final : public TextRecognizing {
public:
    QCoro::Task<RecognitionOutcome> recognize(QImage, CancellationToken) override
    {
        co_return RecognitionOutcome{RecognitionResult{}};
    }
    void prepare() override { ++prepared; }

    int prepared = 0;
};

class FakeRecorder final : public ScreenRecording {
public:
    // Stays false even between start() and stop(); the order of requests is to be read from
    // `calls`.
    bool isRecording() const override { return false; }
    void prepare(RecordingOptions) override { calls << QStringLiteral("prepare"); }
    QCoro::Task<std::optional<CaptureError>> start(RecordingOptions, Events) override
    {
        calls << QStringLiteral("start");
        co_return std::nullopt;
    }
    void pause() override { calls << QStringLiteral("pause"); }
    void resume() override { calls << QStringLiteral("resume"); }
    void restart() override { calls << QStringLiteral("restart"); }
    // Gives `movie` when the test set one; without, the stop fails. With `stopHeld`, only once
    // the test finishes that promise.
    QCoro::Task<Result<RecordedVideo, CaptureError>> stop() override
    {
        // Noted before the wait, so a test can see that the stop was asked for while it is still
        // held.
        calls << QStringLiteral("stop");
        // The coroutine's own copy keeps the promise alive across the wait, even when the test
        // resets stopHeld meanwhile.
        if (const std::shared_ptr<QPromise<void>> held = stopHeld) {
            QFuture<void> released = held->future();
            co_await released;
        }
        // Looked at after the wait, so a movie set while the stop is held still counts.
        if (movie)
            co_return *movie;
        co_return CaptureError::captureFailed(QString());
    }
    QCoro::Task<> cancel() override
    {
        calls << QStringLiteral("cancel");
        co_return;
    }

    QStringList calls;
    std::optional<RecordedVideo> movie;
    std::shared_ptr<QPromise<void>> stopHeld;
};

// Every service of the shell as a fake, except the settings store, the user defaults and the
// capture library, which are the real ones over the test's fresh folders. `events` tells what
// the fakes were asked to do ("hide", "show", "relaunch").
struct FakeServices {
    // Comes before relauncher and desktop, which are given a reference to it, and so is destroyed
    // after them.
    QStringList events;
    kestrin::UserDefaults defaults;
    FakePermissions permissions;
    FakeLaunchAtLogin launchAtLogin;
    FakeRelauncher relauncher{events};
    SettingsStore settings{defaults};
    FakeCapturer capturer;
    FakeDisplays displays;
    FakeWindows windows;
    FakeDesktop desktop{events};
    FakePasteboard pasteboard;
    FakeSound sound;
    // The folders are asked for while this member is made, so a test has to set up its own before
    // it creates FakeServices.
    LiveCaptureStore store{AppFolders::current().historyRoot()};
    CaptureLibrary library{pasteboard, store, sound, settings, AppFolders::current().sharedCaptures()};
    FakeTextRecognizer textRecognizer;
    FakeRecorder recorder;
    FakeKeyGrabber grabber;
    HotkeyRegistry hotkeys{defaults, grabber};

    // What a test leaves running in the library (a card's shareable copy, a clean-up) ends
    // while the library is still here, not inside a later test.
    ~FakeServices()
    {
        QThreadPool& pool = *QThreadPool::globalInstance();
        // Finished work may post events, and handling these may start new work, so one idle look
        // is not enough. Three rounds in a row must find no active thread: after two idle rounds,
        // a busy third sets the count back to 0 and three more are needed. A job that never ends
        // would keep this loop waiting.
        for (int idleRounds = 0; idleRounds < 3;) {
            pool.waitForDone();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            idleRounds = pool.activeThreadCount() == 0 ? idleRounds + 1 : 0;
        }
    }

    Dependencies dependencies()
    {
        // Permissions, windows, desktop and capturing share the same fakes, so a change a test
        // makes shows on both routes. The sound goes in by address: this object has to outlive
        // whatever is built from the result.
        return Dependencies{
            .permissions = permissions,
            .launchAtLogin = launchAtLogin,
            .relauncher = relauncher,
            .settings = settings,
            .capture = CaptureServices(capturer, displays, windows, permissions, desktop, [](GlobalPoint) { }),
            .library = library,
            .pasteboard = pasteboard,
            .textRecognizer = textRecognizer,
            .desktop = desktop,
            .recorder = recorder,
            .windows = windows,
            .defaults = defaults,
            .hotkeys = hotkeys,
            .sound = &sound,
        };
    }
};

} // namespace quillmere::testing
