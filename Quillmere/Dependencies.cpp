#include "Quillmere/Dependencies.h"

#include "KestrinKit/KestrinSystem/UserDefaults.h"
#include "Tarnwick/CaptureLibrary/CaptureLibrary.h"
#include "Tarnwick/Desktop/DesktopIconCover.h"
#include "Tarnwick/Platform/Hotkeys/HotkeyRegistry.h"
#include "Tarnwick/Platform/Hotkeys/LiveKeyGrabber.h"
#include "Tarnwick/Platform/Media/LazyScreenRecorder.h"
#include "Tarnwick/Platform/Media/SoundGatedRecorder.h"
#include "Tarnwick/Platform/Storage/AppFolders.h"
#include "Tarnwick/Platform/Storage/LiveCaptureStore.h"
#include "Tarnwick/Platform/Storage/SettingsStore.h"
#include "Tarnwick/Platform/System/LiveLaunchAtLogin.h"
#include "Tarnwick/Platform/System/LivePasteboard.h"
#include "Tarnwick/Platform/System/LivePermissionChecker.h"
#include "Tarnwick/Platform/System/LiveRelauncher.h"
#include "Tarnwick/Platform/System/LiveSoundPlayer.h"
#include "Tarnwick/Platform/System/HeldPriority.h"
#include "Tarnwick/Platform/Text/TextReaderThread.h"
#include "Tarnwick/Platform/Text/VisionTextRecognizer.h"
#include "Tarnwick/Platform/X11/CursorPosition.h"
#include "Tarnwick/Platform/X11/LiveDisplayProvider.h"
#include "Tarnwick/Platform/X11/LiveScreenCapturer.h"
#include "Tarnwick/Platform/X11/LiveWindowLister.h"
#include "Tarnwick/Platform/X11/LiveScrollPosting.h"
#include "Tarnwick/Platform/X11/XcbConnection.h"
#include "Tarnwick/Scrolling/ScrollingCaptureController.h"

#include <chrono>

namespace quillmere {

using namespace tarnwick;
using namespace std::chrono_literals;

// Members in the order of construction; each is destroyed before what it uses.
struct LiveServices::Objects {
    // Made on the main thread; raised while a hot key waits and while a capture runs.
    HeldPriority mainThread{ProcessThreads::current()};
    kestrin::UserDefaults defaults;
    XcbConnection x;
    LivePermissionChecker permissions{defaults};
    SettingsStore settings{defaults};
    LivePasteboard pasteboard;
    DesktopIconCover desktop{x};
    LiveWindowLister windows{x};
    LiveLaunchAtLogin launchAtLogin;
    LiveRelauncher relauncher;
    LiveScreenCapturer capturer{x};
    LiveDisplayProvider displays{x};
    LiveCaptureStore store{AppFolders::current()};
    CaptureLibrary library{pasteboard, store, LiveSoundPlayer::shared(), settings,
                           CaptureLibrary::defaultTemporaryRoot()};
    // One helper process reads for text capture and the pins' selectable text. It is started
    // and collected on a thread of its own: never on the thread of the hot keys.
    TextReaderThread textReader;
    VisionTextRecognizer::Readers readers = textReader.reader().readers();
    VisionTextRecognizer textRecognizer{readers, 1200ms, 4000ms};
    LazyScreenRecorder liveRecorder{x};
    // The application's own sounds stay out of a recording of the computer's sound.
    SoundGatedRecorder recorder{liveRecorder, OwnSoundGate::shared()};
    LiveKeyGrabber keyGrabber;
    HotkeyRegistry hotkeys{defaults, keyGrabber};
    LiveScrollPosting scrollPosting{x};
    ScrollingCaptureController scrolling{capturer, scrollPosting, x};
};

LiveServices::LiveServices() : m_objects(std::make_unique<Objects>())
{
    m_objects->keyGrabber.raiseOnArrival(m_objects->mainThread);
}

LiveServices::~LiveServices() = default;

Dependencies LiveServices::dependencies() const
{
    Objects& o = *m_objects;
    XcbConnection& x = o.x;
    return Dependencies{
        .permissions = o.permissions,
        .launchAtLogin = o.launchAtLogin,
        .relauncher = o.relauncher,
        .settings = o.settings,
        .capture = CaptureServices(o.capturer, o.displays, o.windows, o.permissions, o.desktop,
                                   [&x](GlobalPoint to) { CursorPosition::move(x, to); }),
        .library = o.library,
        .pasteboard = o.pasteboard,
        .textRecognizer = o.textRecognizer,
        .desktop = o.desktop,
        .recorder = o.recorder,
        .windows = o.windows,
        .defaults = o.defaults,
        .hotkeys = o.hotkeys,
        .scrolling = &o.scrolling,
        .readLines = o.readers.vision,
        .sound = &LiveSoundPlayer::shared(),
        .mainThread = &o.mainThread,
    };
}

} // namespace quillmere
