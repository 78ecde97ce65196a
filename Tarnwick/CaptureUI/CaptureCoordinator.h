#pragma once

#include "Tarnwick/CaptureUI/CaptureDelivering.h"
#include "Tarnwick/CaptureUI/CapturePrompts.h"
#include "Tarnwick/CaptureUI/CaptureServices.h"
#include "Tarnwick/CaptureUI/OverlayMode.h"
#include "Tarnwick/CaptureUI/OverlayResult.h"
#include "Tarnwick/Core/Captures/CaptureFollowUp.h"
#include "Tarnwick/Core/Captures/CaptureMode.h"
#include "Tarnwick/Core/Captures/CapturedImage.h"
#include "Tarnwick/Core/Captures/PostCaptureRoute.h"
#include "Tarnwick/Core/Captures/RecordMode.h"
#include "Tarnwick/Core/Captures/RecordingTarget.h"
#include "Tarnwick/Platform/Result.h"
#include "Tarnwick/Platform/System/AppLog.h"

#include <QImage>
#include <QObject>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tarnwick {

class OverlayController;
class OverlayPanels;
class SettingsStore;

// Turns a capture command into a delivered capture: checks the permission, takes the
// picture the mode asks for (the overlay, the previous area, the self-timer, the whole
// display, or a scrolling capture through its hook), hands it to the library to copy,
// store and save, and reports through the hooks. One capture at a time; failures become
// log lines and toasts. Main thread only; it must outlive every capture it starts (the
// router keeps it for the life of the process).
class CaptureCoordinator final : public QObject {
    Q_OBJECT

public:
    // The stitched picture of a scrolling capture and the follow-up its ending chose.
    struct ScrollingResult {
        QImage image;
        std::optional<CaptureFollowUp> followUp;
    };
    // What a capture step took, and the follow-up that replaces the requested one.
    struct Taken {
        CapturedImage image;
        std::optional<CaptureFollowUp> followUp;
    };

    using PermissionMissing = std::function<void()>;
    using Delivered = std::function<void(const CaptureItem& item, const std::optional<QImage>& thumbnail,
                                         PostCaptureRoute route)>;
    using RecognizeText = std::function<void(const QImage& image)>;
    using ScrollingStep = std::function<QCoro::Task<std::optional<ScrollingResult>>(GlobalRect rect,
                                                                                   DisplayInfo display)>;

    // How long the desktop cover is given to appear before the capture.
    static constexpr std::chrono::milliseconds coverDelay{80};

    CaptureCoordinator(CaptureServices services, SettingsStore& settings, CaptureDelivering& library,
                       PermissionMissing onPermissionMissing, CapturePrompts prompts = CapturePrompts::live());
    ~CaptureCoordinator() override;

    // Returns at once; the capture runs in a task of its own. Ignored while busy.
    void start(CaptureMode mode, CaptureFollowUp followUp);
    // Readies the selection overlay of every display (the snapshots' memory, the panels and
    // their backing stores), so that the first selection after launch comes up as quickly as
    // later ones. What it makes stays for the selections (about 8 MB a 1080p display twice)
    // until rest().
    // The panels are then up off the screen for a moment (isPreparing) while the X server
    // reads their backing stores.
    void prepare();
    bool isPreparing() const;
    // At rest, gives back the memory readied for the next selection (the snapshots' segments,
    // the overlay panels' backing stores) where making it again at the next hot key costs the
    // least: up to restingPixelLimit pixels on all screens; larger screens keep it. Nothing
    // while a capture runs.
    void rest();
    // Whether screens of these sizes in pixels give their readied memory back at rest.
    static bool restsAt(const QList<QSize>& screenPixels);
    // The overlay's panels, kept between selections.
    const OverlayPanels& overlayPanels() const { return *m_overlayPanels; }
    // A 1920 x 1200 screen. Each fresh page costs a fault in this process and another in the X
    // server on a virtual machine: the first selection after rest at 1080p takes 40-60 ms
    // instead of 10; a 4K screen's four times as many pages would take a quarter second.
    static constexpr qint64 restingPixelLimit = qint64(1920) * 1200;
    // The area, window or display to record; nothing when the user cancels, another capture
    // runs or screen capture is not permitted.
    QCoro::Task<std::optional<RecordingTarget>> chooseRecordingTarget(RecordMode mode);

    void setOnDelivered(Delivered hook) { m_onDelivered = std::move(hook); }
    void setOnRecognizeText(RecognizeText hook) { m_onRecognizeText = std::move(hook); }
    void setScrollingStep(ScrollingStep hook) { m_scrollingStep = std::move(hook); }

    bool isBusy() const { return m_isBusy; }
    // The selection overlay while one is up.
    OverlayController* overlay() const { return m_overlay.get(); }

signals:
    void busyChanged(bool busy);

private:
    using Step = CaptureResult<std::optional<Taken>>;
    using StillStep = CaptureResult<std::optional<CapturedImage>>;

    void setBusy(bool busy);
    QCoro::Task<> run(CaptureMode mode, CaptureFollowUp requested, bool opensEditor);
    QCoro::Task<> deliver(Taken taken, CaptureFollowUp requested);
    void captureFailed(CaptureMode mode, const CaptureError& error);
    QCoro::Task<CaptureItem> saveAskingName(CaptureItem item, bool copied);

    // The modes.
    QCoro::Task<Step> capture(CaptureMode mode, bool opensEditor);
    QCoro::Task<Step> scroll(std::optional<QString> appName);
    QCoro::Task<StillStep> still(CaptureMode mode, bool opensEditor);
    QCoro::Task<StillStep> stillImage(CaptureMode mode, bool opensEditor, std::optional<QString> appName);
    QCoro::Task<CaptureResult<CapturedImage>> captureFullscreen(std::optional<QString> appName);
    QCoro::Task<StillStep> capturePreviousArea(std::optional<QString> appName, bool opensEditor);
    QCoro::Task<StillStep> select(CaptureMode mode, bool opensEditor, std::optional<QString> appName);
    QCoro::Task<StillStep> captureWindow(CaptureMode mode, WindowInfo window, QList<DisplayInfo> displays);
    QCoro::Task<StillStep> captureArea(CaptureMode mode, OverlayResult::Area area, std::optional<QString> appName);
    // How pick() lets the overlay go: at once, or once the screen over the selected area no
    // longer shows it (a live stream of the area comes next; a compositor fades windows out).
    enum class OverlayExit { atOnce, offTheScreen };
    QCoro::Task<CaptureResult<OverlayResult>> pick(OverlayMode mode, QList<DisplayInfo> displays, bool opensEditor,
                                                   OverlayExit exit = OverlayExit::atOnce);
    QCoro::Task<CaptureResult<DisplaySnapshot>> snapshot(DisplayInfo display);
    bool isFullScreenApp(const DisplayInfo& display) const;

    CaptureServices m_services;
    SettingsStore& m_settings;
    CaptureDelivering& m_library;
    PermissionMissing m_onPermissionMissing;
    Delivered m_onDelivered;
    RecognizeText m_onRecognizeText;
    ScrollingStep m_scrollingStep;
    CapturePrompts m_prompts;
    AppLog m_log{LogCategory::capture};
    AppLog m_perf{LogCategory::perf};
    bool m_isBusy = false;
    std::unique_ptr<OverlayController> m_overlay;
    // Kept from one selection to the next, so that the overlay comes up at once.
    std::unique_ptr<OverlayPanels> m_overlayPanels;
};

} // namespace tarnwick
