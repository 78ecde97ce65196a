#pragma once

#include "Tarnwick/QuickAccess/QuickAccessCard.h"
#include "Tarnwick/QuickAccess/ThumbnailViewDelegate.h"
#include "KestrinKit/KestrinSystem/FloatingPanel.h"
#include "KestrinKit/KestrinSystem/Sleeper.h"

#include <QPointer>
#include <QSize>

#include <QCoro/QCoroTask>

#include <memory>


namespace tarnwick {

class ThumbnailView;

// One thumbnail card on screen: a non-activating panel in a corner holding a ThumbnailView.
// It slides in and out, moves when the stack is laid out, and counts down to its own close
// unless the pointer rests on it or its menu is open. Main thread.
class ThumbnailCard final : public QuickAccessCard {
public:
    static constexpr int slideGap = 40;
    static constexpr int moveMilliseconds = 220;
    static constexpr int dismissMilliseconds = 180;

    // The panel is made hidden. The sleeper must outlive the card. The card keeps its
    // thumbnail only as large as it can show it (pictureFor()).
    ThumbnailCard(const CaptureItem& item, const std::optional<QImage>& thumbnail, Size size,
                  kestrin::Sleeper& sleeper = kestrin::Sleeper::monotonic());
    ~ThumbnailCard() override;
    ThumbnailCard(const ThumbnailCard&) = delete;
    ThumbnailCard& operator=(const ThumbnailCard&) = delete;

    const CaptureItem& item() const override { return m_item; }
    const std::optional<QImage>& thumbnail() const override { return m_thumbnail; }
    const std::optional<QUrl>& shareFile() const override { return m_shareFile; }
    void setShareFile(const std::optional<QUrl>& file) override { m_shareFile = file; }

    GlobalRect frame() const override { return m_target; }
    void present(const GlobalRect& frame, QuickAccessSettings::Corner corner) override;
    void animate(const GlobalRect& frame, double alpha) override;
    void dismiss(std::optional<bool> slideLeft) override;
    void setShown(bool shown) override;

    void setAutoClose(qint64 seconds, std::function<void()> onFire) override;
    void scheduleClose() override;
    void cancelClose() override;
    bool isCounting() const { return m_countdown != nullptr; }
    bool isMenuOpen() const override { return m_menuOpen; }
    void holdOpen(QMenu& menu) override;

    void update(const CaptureItem& item) override;
    void replace(const CaptureItem& item, const std::optional<QImage>& thumbnail) override;

    // The view's delegate; the card keeps it alive, the view holds it weakly.
    void setBridge(std::shared_ptr<ThumbnailViewDelegate> bridge) override;

    kestrin::FloatingPanel* panel() const { return m_panel; }
    ThumbnailView* view() const { return m_view; }

    // The thumbnail as large as a card of `size` shows it on the sharpest screen: a card stays
    // up for a while and a closed one is remembered, while the picture handed in is larger
    // (up to 800 pixels wide), held once more as the view's pixmap.
    static std::optional<QImage> pictureFor(const std::optional<QImage>& thumbnail, QSize size);

private:
    struct Countdown {
        bool cancelled = false;
    };
    static QCoro::Task<> countDown(kestrin::Sleeper& sleeper, std::chrono::seconds length,
                                   std::shared_ptr<Countdown> countdown, std::function<void()> onFire);
    void configureView();

    CaptureItem m_item;
    QSize m_size;
    std::optional<QImage> m_thumbnail;
    QPointer<kestrin::FloatingPanel> m_panel;
    ThumbnailView* m_view;
    std::optional<QUrl> m_shareFile;
    std::shared_ptr<ThumbnailViewDelegate> m_bridge;
    std::shared_ptr<Countdown> m_countdown;
    qint64 m_autoCloseSeconds = 0;
    bool m_menuOpen = false;
    // Cleared when the card goes, so a late menu close does nothing.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::function<void()> m_onFire;
    GlobalRect m_target;
    kestrin::Sleeper& m_sleeper;
};

} // namespace tarnwick
