/*
 * Stands in for the screen, the displays, the window list, the permission, the desktop cover and
 * the library, so that capture code runs on prepared answers. A test sets answers in public fields
 * before a call and reads what was asked from other public fields afterwards. Pictures are made by
 * one function that writes position and call number into the pixels, so a result can be traced
 * back to the capture it was cut from. The desktop and library fakes append to a string list that
 * the caller owns, which puts their calls into one common order. The toast helpers at the end turn
 * what is on screen into a comparable value.
 */
#pragma once

#include "KestrinKit/KestrinSystem/FloatingPanel.h"
#include "KestrinKit/KestrinSystem/PanelsAside.h"
#include "KestrinKit/KestrinSystem/Toast.h"
#include "Tarnwick/CaptureUI/CaptureDelivering.h"
#include "Tarnwick/Core/Captures/CaptureMode.h"
#include "Tarnwick/Desktop/DesktopIconHiding.h"
#include "Tarnwick/Platform/System/PermissionChecking.h"
#include "Tarnwick/Platform/X11/DisplayProviding.h"
#include "Tarnwick/Platform/X11/OwnWindowsAside.h"
#include "Tarnwick/Platform/X11/ScreenCapturing.h"
#include "Tarnwick/Platform/X11/WindowListing.h"

#include <QColor>
#include <QImage>
#include <QLabel>
#include <QList>
#include <QPainter>
#include <QStringList>

#include <optional>

// Readable failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace tarnwick {

// Has to stay in the namespace of CaptureMode: GoogleTest finds PrintTo by argument-dependent
// lookup, which is also why the QString version stands outside any namespace.
inline void PrintTo(CaptureMode mode, std::ostream* out)
{
    *out << rawValue(mode).toStdString();
}

} // namespace tarnwick

namespace tarnwick::testing {

// A picture whose every pixel tells where it is: red = x, green = y (both modulo 256) and
// blue = the given tag, so a crop shows at once which pixels it took.
inline QImage positionPicture(int width, int height, int tag)
{
    // This format keeps one 32-bit QRgb per pixel, which the cast of the scan line below relies
    // on.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // With tag 2, the pixel at (300, 5) becomes red 44, green 5, blue 2. Columns or rows 256
        // apart look alike, so a shift by exactly that much would not show.
        for (int x = 0; x < width; ++x)
            line[x] = qRgb(x % 256, y % 256, tag % 256);
    }
    return image;
}

// Displays and windows for the fakes: ids, frames, scales.
inline DisplayInfo display(quint32 id, const GlobalRect& frame, double scale = 1)
{
    DisplayInfo info;
    info.id = id;
    info.frame = frame;
    info.scale = scale;
    return info;
}

// The third value is the same for every window made here; windows differ only in what the
// arguments set.
inline WindowInfo window(quint32 id, const GlobalRect& frame, const QString& app = QStringLiteral("Editor"),
                         const QString& title = QStringLiteral("notes.txt"))
{
    return {id, frame, 4242, app, title};
}

// Each display's picture is a position picture tagged with the number of the capture call.
class FakeCapturer final : public ScreenCapturing {
public:
    // Records the call before it looks at the error, so a failing capture is counted and listed
    // like a successful one. The list comes by value and therefore lives in the coroutine's own
    // frame.
    QCoro::Task<CaptureResult<QList<DisplaySnapshot>>> captureDisplays(QList<DisplayInfo> displays,
                                                                       bool showsCursor) override
    {
        // Raised before the pictures are made: the first call tags its pictures 1, the second 2.
        // Resetting the counter to 0 starts the tags over.
        ++displayCalls;
        // Sampled during the call, because the state may have changed by the time a test looks.
        asideWhenCaptured.append(kestrin::PanelsAside::isHolding());
        cursorAsked.append(showsCursor);
        capturedDisplays.append(displays);
        // Runs after the recording and before the error is read, so the hook also fires for a
        // failing capture and may itself still set the error.
        if (onCapture)
            onCapture();
        // The error stays set, so later calls fail as well until the test resets it.
        if (displayError)
            co_return *displayError;
        QList<DisplaySnapshot> snapshots;
        // Sizes are in pixels, not points: a display at scale 2 gets a picture twice as wide and
        // high as its frame.
        for (const DisplayInfo& d : displays)
            snapshots.append({d, positionPicture(d.pixelWidth(), d.pixelHeight(), displayCalls)});
        co_return snapshots;
    }

    QList<DisplaySnapshot> prepareDisplays(const QList<DisplayInfo>& displays) override
    {
        preparedDisplays.append(displays);
        QList<DisplaySnapshot> snapshots;
        // Tag 0 marks pictures made while preparing, as captureDisplays starts at 1.
        if (snapshotsWhenPreparing) {
            for (const DisplayInfo& d : displays)
                snapshots.append({d, positionPicture(d.pixelWidth(), d.pixelHeight(), 0)});
        }
        return snapshots;
    }
    void readyDisplays(const QList<DisplayInfo>& displays) override { readiedDisplays.append(displays); }
    void restDisplays() override { ++restCalls; }

    // Our panels set aside for real, without waiting for a screen.
    QCoro::Task<std::unique_ptr<kestrin::PanelsAside>> ownPanelsAside(QList<GlobalRect> areas) override
    {
        // Kept in global coordinates as asked; the panels get the same areas converted to screen
        // rectangles. The caller owns the returned object.
        asideAreas.append(areas);
        QList<QRect> screenAreas;
        for (const GlobalRect& area : areas)
            screenAreas.append(OwnWindowsAside::screenRect(area));
        co_return std::make_unique<kestrin::PanelsAside>(screenAreas);
    }

    QCoro::Task<CaptureResult<WindowCapture>> captureWindow(quint32 windowID) override
    {
        // Shares its list with the display calls, so entries stand in the order of both kinds of
        // call together.
        asideWhenCaptured.append(kestrin::PanelsAside::isHolding());
        windowCalls.append(windowID);
        if (windowError)
            co_return *windowError;
        co_return WindowCapture{windowImage, windowScale};
    }

    // The capture flow never streams an area itself (the scrolling capture does).
    CaptureResult<std::unique_ptr<AreaCapturing>> areaCapture(const GlobalRect&, const DisplayInfo&) override
    {
        ++areaCalls;
        return CaptureError::captureFailed(QStringLiteral("no area streams in the capture flow's tests"));
    }

    int displayCalls = 0;
    int areaCalls = 0;
    QList<QList<GlobalRect>> asideAreas;
    // For every display and window call, whether our panels were set aside then.
    QList<bool> asideWhenCaptured;
    QList<bool> cursorAsked;
    QList<QList<DisplayInfo>> capturedDisplays;
    QList<QList<DisplayInfo>> preparedDisplays;
    QList<QList<DisplayInfo>> readiedDisplays;
    int restCalls = 0;
    // Whether readying answers snapshots, as the live capturer does.
    bool snapshotsWhenPreparing = false;
    QList<quint32> windowCalls;
    std::optional<CaptureError> displayError;
    std::optional<CaptureError> windowError;
    // Handed out for every window id. Blue 200 sets it apart from display pictures, whose tags
    // count up from 1.
    QImage windowImage = positionPicture(40, 30, 200);
    double windowScale = 2;
    std::function<void()> onCapture;
};

class FakeDisplays final : public DisplayProviding {
public:
    QList<DisplayInfo> displays() const override { return list; }
    // The height of the first display defines the space, so the order of the list matters. An
    // empty list gives 0, since first() must not be called on it.
    CoordinateSpace coordinateSpace() const override { return {list.isEmpty() ? 0 : list.first().frame.height()}; }
    std::optional<GlobalPoint> cursorLocation() const override { return cursor; }

    QList<DisplayInfo> list;
    std::optional<GlobalPoint> cursor;
};

class FakeWindows final : public WindowListing {
public:
    QList<WindowInfo> capturableWindows() const override
    {
        ++listCalls;
        return list;
    }
    std::optional<QString> frontmostAppName() const override { return frontmost; }

    QList<WindowInfo> list;
    // Mutable because the listing method that counts is const.
    mutable int listCalls = 0;
    std::optional<QString> frontmost = QStringLiteral("Terminal");
};

class FakePermissions final : public PermissionChecking {
public:
    bool isScreenCaptureGranted() const override { return granted; }
    bool hasRequestedScreenCapture() const override { return true; }
    // Answers with the current flag and changes nothing: asking does not grant the permission.
    QCoro::Task<bool> requestScreenCapture() override { co_return granted; }
    void openScreenCaptureSettings() override { }

    bool granted = true;
};

// Records every cover change in `events` ("hide", "show") beside the other fakes' events.
class FakeDesktop final : public DesktopIconHiding {
public:
    // Keeps a reference, so the list must outlive the fake.
    explicit FakeDesktop(QStringList& events) : m_events(events) { }

    bool isHidden() const override { return hidden; }
    QList<quint32> coverWindowIDs() const override { return {}; }
    void hide(HistorySettings::DesktopCover, const QString&) override
    {
        hidden = true;
        m_events.append(QStringLiteral("hide"));
    }
    void show() override
    {
        hidden = false;
        m_events.append(QStringLiteral("show"));
    }

    // A test may set this directly to begin with a raised cover; no event is recorded then.
    bool hidden = false;

private:
    QStringList& m_events;
};

// Keeps what it is handed; answers as told.
class FakeLibrary final : public CaptureDelivering {
public:
    // An empty optional differs from false here: it tells that the caller gave no wish of its own.
    struct Call {
        CapturedImage capture;
        std::optional<bool> copying;
        std::optional<bool> saving;
    };

    explicit FakeLibrary(QStringList& events) : m_events(events) { }

    QCoro::Task<CaptureResult<Delivery>> deliver(CapturedImage capture, std::optional<bool> copying,
                                                 std::optional<bool> saving) override
    {
        // Recorded ahead of the error check, so a refused delivery still leaves its event and its
        // call.
        m_events.append(QStringLiteral("deliver"));
        // The capture is moved away here and must not be read below; the item is built afresh.
        calls.append({std::move(capture), copying, saving});
        if (deliverError)
            co_return *deliverError;
        CaptureItem item;
        // With saving true and no saveError the item gets a saved file but no history file.
        // Without a wish, saving counts as false and neither is set.
        if (historyError) {
            // Not in the history; saved all the same when asked and the save folder takes it.
            if (saving.value_or(false) && !saveError)
                item.setSavedURL(QUrl::fromLocalFile(QStringLiteral("/home/me/Pictures/Screenshot 1.png")));
            co_return Delivery{item, QImage(4, 4, QImage::Format_RGB32), saveError, historyError};
        }
        item.historyURL = QUrl::fromLocalFile(QStringLiteral("/history/one/capture.png"));
        // A saveError travels inside a successful delivery, whereas deliverError replaces the
        // whole answer.
        co_return Delivery{item, QImage(4, 4, QImage::Format_RGB32), saveError};
    }
    QString suggestedFileName(const CaptureItem&) const override { return QStringLiteral("Screenshot 1.png"); }
    QString saveFolder() const override { return QStringLiteral("/home/me/Pictures"); }
    QCoro::Task<CaptureResult<CaptureItem>> save(CaptureItem item, QUrl file) override
    {
        // Noted even when panelSaveError then refuses the file.
        savedTo.append(file);
        if (panelSaveError)
            co_return *panelSaveError;
        item.setSavedURL(file);
        co_return item;
    }

    QList<Call> calls;
    QList<QUrl> savedTo;
    std::optional<CaptureError> deliverError;
    std::optional<CaptureError> saveError;
    std::optional<CaptureError> historyError;
    std::optional<CaptureError> panelSaveError;

private:
    QStringList& m_events;
};

// The toast on screen: its title and detail line; nothing without one.
struct ShownToast {
    QString title;
    QString detail;
    bool operator==(const ShownToast&) const = default;
};

// Finds the labels by object name, so the names here must match those the toast gives its labels.
// Empty when no toast is up, which differs from a toast with empty texts.
inline std::optional<ShownToast> shownToast()
{
    const auto toast = kestrin::Toast::current();
    if (!toast)
        return std::nullopt;
    // A missing label reads as an empty string, so a toast without a detail label equals one whose
    // detail is blank. simplified() turns line breaks and runs of spaces into single spaces.
    const auto text = [&](const char* name) {
        const auto* label = toast->panel().findChild<QLabel*>(QString::fromLatin1(name));
        // The toast breaks long lines itself.
        return label ? label->text().simplified() : QString();
    };
    return ShownToast{text("toastTitle"), text("toastDetail")};
}

inline std::ostream& operator<<(std::ostream& out, const ShownToast& toast)
{
    return out << '"' << toast.title.toStdString() << "\" / \"" << toast.detail.toStdString() << '"';
}

} // namespace tarnwick::testing
