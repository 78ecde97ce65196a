#pragma once

#include "Tarnwick/Core/CancellationToken.h"
#include "Tarnwick/Core/Captures/CaptureItem.h"
#include "Tarnwick/Pin/PinContentDelegate.h"
#include "Tarnwick/Platform/System/AppLog.h"

#include <QImage>
#include <QRect>
#include <QSizeF>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace kestrin {
class FloatingPanel;
}

namespace tarnwick {

class PinContentView;
class PinController;

// One pinned screenshot: a floating, borderless panel above ordinary windows showing the
// picture of a capture. It moves, resizes (keeping the picture's proportions), zooms, fades
// and nudges; it can be made click-through, copied, saved, handed to the editor, and its
// text selected. Its controller creates, shows and closes it. Main thread.
class PinWindow final : public PinContentDelegate {
public:
    static constexpr double minOpacity = 0.1;

    // Not shown; the controller shows it. `frame` in Qt's screen coordinates.
    PinWindow(CaptureItem item, QImage image, const QRect& frame, PinController& owner);
    ~PinWindow() override;
    PinWindow(const PinWindow&) = delete;
    PinWindow& operator=(const PinWindow&) = delete;

    const CaptureItem& item() const { return m_item; }
    PinController& owner() const { return m_owner; }
    const QImage& image() const { return m_image; }
    kestrin::FloatingPanel& panel() const { return *m_panel; }
    PinContentView& content() const { return *m_content; }
    QSizeF baseSize() const { return m_baseSize; }
    bool isLocked() const { return m_isLocked; }
    bool isSelectingText() const { return m_isSelectingText; }
    bool analysisLoaded() const { return m_analysisLoaded; }
    bool hasSelectedText() const;

    // Locked, every mouse event passes through to the windows below.
    void setLocked(bool locked);
    void toggleTextSelection();
    void setOpacity(double opacity);
    void copy();
    void saveAs();

    // PinContentDelegate
    void pinClose() override;
    void pinEdit() override;
    void pinFade(double delta) override;
    void pinZoom(double factor) override;
    void pinResetSize() override;
    void pinMove(double dx, double dy) override;
    std::unique_ptr<QMenu> pinMenu() override;
    void pinCopySelection() override;

private:
    QRectF exactFrame() const;
    void setFrame(const QRectF& frame);
    void applyAspectHints();
    QCoro::Task<> analyze();
    QCoro::Task<> copyImage();
    QCoro::Task<> saveImage();

    CaptureItem m_item;
    QImage m_image;
    PinController& m_owner;
    std::unique_ptr<kestrin::FloatingPanel> m_panel;
    PinContentView* m_content;
    QSizeF m_baseSize;
    std::optional<QRectF> m_exactFrame;
    bool m_isLocked = false;
    bool m_isSelectingText = false;
    bool m_analysisLoaded = false;
    std::optional<CancellationToken> m_analysis;
    // Tells running tasks that the window is gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    AppLog m_log{LogCategory::pin};
};

} // namespace tarnwick
