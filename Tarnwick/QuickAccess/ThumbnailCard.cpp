/*
 * Shows one capture in a floating panel and moves, fades and closes that panel. present() puts it
 * beyond its resting place and lets animate() bring it in; dismiss() fades it out and takes it off
 * the screen. m_target holds where the panel is heading, not where it is in mid-slide, and
 * dismiss() reckons from it. The closing countdown is a coroutine with a shared cancel flag, so
 * hovering, an open menu or the card's end can stop it without waking the sleeper. Changes to the
 * item reach the view through configureView().
 */
#include "Tarnwick/QuickAccess/ThumbnailCard.h"

#include "Tarnwick/QuickAccess/ThumbnailView.h"
#include "KestrinKit/KestrinSystem/FloatingPanel.h"

#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>

#include <algorithm>

namespace tarnwick {

namespace {

// Frames count from the primary screen's top left corner, Qt's from the desktop's origin. With the
// primary screen at (1920, 0), x 20 becomes 1940. Without any screen nothing is added.
QRect qtRect(const GlobalRect& frame)
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QPoint origin = primary ? primary->geometry().topLeft() : QPoint();
    return QRect(qRound(frame.minX()) + origin.x(), qRound(frame.minY()) + origin.y(), qRound(frame.width()),
                 qRound(frame.height()));
}

GlobalRect shifted(const GlobalRect& frame, double dx)
{
    return GlobalRect(frame.minX() + dx, frame.minY(), frame.width(), frame.height());
}

void run(QWidget* panel, const QRect& to, double alpha, int milliseconds, QEasingCurve curve)
{
    // Neither animation has a start value, so each begins at the panel's present position and
    // opacity. The size of `to` is not applied here.
    auto* group = new QParallelAnimationGroup(panel);
    // The position alone: a rectangle's steps round its two edges apart, and a window left a
    // pixel narrower by one could stay so on the server after the slide.
    auto* move = new QPropertyAnimation(panel, "pos", group);
    move->setEndValue(to.topLeft());
    // Moved without a resize, the shaped window kept stale pixels where no compositor runs:
    // trails of its outline. Each step paints it anew.
    QObject::connect(move, &QVariantAnimation::valueChanged, panel, [panel] { panel->repaint(); });
    move->setDuration(milliseconds);
    move->setEasingCurve(curve);
    auto* fade = new QPropertyAnimation(panel, "windowOpacity", group);
    fade->setEndValue(alpha);
    fade->setDuration(milliseconds);
    fade->setEasingCurve(curve);
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace

ThumbnailCard::ThumbnailCard(const CaptureItem& item, const std::optional<QImage>& thumbnail, Size size,
                             kestrin::Sleeper& sleeper)
    : m_item(item)
    , m_size(qRound(size.width), qRound(size.height))
    , m_thumbnail(pictureFor(thumbnail, m_size))
    , m_panel(new kestrin::FloatingPanel(QRect(QPoint(), m_size), kestrin::WindowLevel::status,
                                         kestrin::PanelBehaviour{.focusable = false, .clickable = true, .shadow = true}))
    , m_view(new ThumbnailView(m_thumbnail, m_size))
    , m_sleeper(sleeper)
{
    m_panel->setCornerRadius(12);
    m_panel->setContent(m_view);
    configureView();
}

std::optional<QImage> ThumbnailCard::pictureFor(const std::optional<QImage>& thumbnail, QSize size)
{
    // A card of 200 by 150 at a pixel ratio of 2 keeps at most 400 by 300: a picture of 800 by 600
    // is halved, one of 300 by 200 stays as it is.
    const QSize largest = size * std::max(1.0, qGuiApp->devicePixelRatio());
    if (!thumbnail || thumbnail->isNull() || largest.isEmpty()
        || (thumbnail->width() <= largest.width() && thumbnail->height() <= largest.height()))
        return thumbnail;
    return thumbnail->scaled(largest, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

ThumbnailCard::~ThumbnailCard()
{
    *m_alive = false;
    // A countdown still asleep holds its own copy of the callback and would call it after the card
    // has gone.
    cancelClose();
    // Its slide-out may still run, and a menu of its view may still be on the stack.
    if (m_panel)
        m_panel->deleteLater();
}

void ThumbnailCard::setBridge(std::shared_ptr<ThumbnailViewDelegate> bridge)
{
    m_bridge = std::move(bridge);
    m_view->setDelegate(m_bridge);
}

void ThumbnailCard::present(const GlobalRect& frame, QuickAccessSettings::Corner corner)
{
    const double offset = frame.width() + slideGap;
    // Off to the side of its own corner: a card 200 wide starts 240 to the left for bottomLeft and
    // 240 to the right otherwise.
    const GlobalRect start = shifted(frame, corner == QuickAccessSettings::Corner::bottomLeft ? -offset : offset);
    m_panel->setGeometry(qtRect(start));
    // Made transparent before it is ordered front, so it does not flash at the starting place.
    m_panel->setWindowOpacity(0);
    m_panel->orderFront();
    animate(frame, 1);
}

void ThumbnailCard::animate(const GlobalRect& frame, double alpha)
{
    m_target = frame;
    run(m_panel, qtRect(frame), alpha, moveMilliseconds, QEasingCurve::OutCubic);
}

void ThumbnailCard::dismiss(std::optional<bool> slideLeft)
{
    cancelClose();
    // Without a direction the offset is 0 and the card fades in place.
    const double offset = slideLeft ? (m_target.width() + slideGap) * (*slideLeft ? -1 : 1) : 0;
    m_target = shifted(m_target, offset);
    run(m_panel, qtRect(m_target), 0, dismissMilliseconds, QEasingCurve::Linear);
    QPointer<kestrin::FloatingPanel> panel = m_panel;
    // Hides the panel when the fade should be over. The timer hangs on the panel and does not need
    // the card.
    QTimer::singleShot(dismissMilliseconds, panel, [panel] {
        if (panel)
            panel->orderOut();
    });
}

void ThumbnailCard::setShown(bool shown)
{
    if (shown)
        m_panel->orderFront();
    else
        m_panel->orderOut();
}

void ThumbnailCard::setAutoClose(qint64 seconds, std::function<void()> onFire)
{
    // Only stored: a countdown already running keeps the length and callback it began with until
    // scheduleClose() is called again.
    m_autoCloseSeconds = seconds;
    m_onFire = std::move(onFire);
}

void ThumbnailCard::scheduleClose()
{
    cancelClose();
    // Less than one second, such as 0, means the card does not close by itself.
    if (m_autoCloseSeconds < 1 || !m_onFire)
        return;
    m_countdown = std::make_shared<Countdown>();
    countDown(m_sleeper, std::chrono::seconds(m_autoCloseSeconds), m_countdown, m_onFire);
}

QCoro::Task<> ThumbnailCard::countDown(kestrin::Sleeper& sleeper, std::chrono::seconds length,
                                       std::shared_ptr<Countdown> countdown, std::function<void()> onFire)
{
    // Static and fed by value, so the flag and callback stay valid if the card goes during the
    // sleep. Only the sleeper is a reference.
    auto sleeping = sleeper.sleep(length);
    co_await sleeping;
    // A cancelled countdown never fires; a restart is a new one with the full time.
    if (!countdown->cancelled)
        onFire();
}

void ThumbnailCard::cancelClose()
{
    if (m_countdown)
        m_countdown->cancelled = true;
    m_countdown.reset();
}

void ThumbnailCard::holdOpen(QMenu& menu)
{
    cancelClose();
    m_menuOpen = true;
    std::weak_ptr<bool> alive = m_alive;
    QObject::connect(&menu, &QMenu::aboutToHide, &menu, [this, alive] {
        // After the menu's own handling has returned.
        QTimer::singleShot(0, [this, alive] {
            if (alive.expired() || !*alive.lock())
                return;
            m_menuOpen = false;
            scheduleClose();
        });
    });
}

void ThumbnailCard::update(const CaptureItem& item)
{
    m_item = item;
    // An unsaved item leaves the present share file alone, as its picture is the same.
    if (const auto saved = item.savedURL())
        m_shareFile = saved;
    configureView();
}

void ThumbnailCard::replace(const CaptureItem& item, const std::optional<QImage>& thumbnail)
{
    m_thumbnail = pictureFor(thumbnail, m_size);
    // Unlike update(), this drops the old share file even for an unsaved item, since it shows the
    // former picture.
    m_shareFile = item.savedURL();
    m_view->showImage(m_thumbnail);
    update(item);
}

void ThumbnailCard::configureView()
{
    // A recording of unknown length counts as 0 seconds and still gets a badge; a still picture
    // has no duration at all.
    const std::optional<double> duration =
        m_item.isRecording() ? std::optional<double>(m_item.record.duration.value_or(0)) : std::nullopt;
    m_view->configure(m_item.isSaved(), duration, !m_item.historyURL.isEmpty());
}

} // namespace tarnwick
