/*
 * Draws a card's picture and turns pointer, touchpad, menu and screen reader input into calls on a
 * delegate. The view carries out no action itself: each handler asks delegate() anew and does
 * nothing without one. configure() sets the state that badge, overlay and accessible names share,
 * while showImage() changes only the picture. The overlay appears on entering and goes on leaving.
 * A press remembers its point, from which a move may become a file drag; scrolling adds up
 * distances until judgeSwipe() decides on a direction.
 */
#include "Tarnwick/QuickAccess/ThumbnailView.h"

#include "Tarnwick/QuickAccess/QuickAccessText.h"
#include "Tarnwick/QuickAccess/ThumbnailControls.h"
#include "Tarnwick/SharedUI/FileDragging.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QWheelEvent>

#include <cmath>

namespace tarnwick {

namespace {

// The card's panel is given the same radius of 12; if they differ, the drawn outline and the
// window's corners no longer meet.
constexpr qreal cornerRadius = 12;
constexpr int imageInset = 6;
constexpr int badgeInset = 10;
// How long pixel scrolling without phases must pause before it counts as a finished swipe.
constexpr int quietMilliseconds = 200;

// The card as one group with the actions a screen reader offers.
class ThumbnailAccessible final : public QAccessibleWidget {
public:
    explicit ThumbnailAccessible(ThumbnailView* view) : QAccessibleWidget(view, QAccessible::Grouping) { }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return view()->isRecording() ? quickAccessText("Recording") : quickAccessText("Screenshot");
        return QAccessibleWidget::text(kind);
    }
    QStringList actionNames() const override { return view()->accessibleActions(); }
    void doAction(const QString& name) override
    {
        // Guards against a widget that is already gone when the action arrives.
        QPointer<ThumbnailView> target(view());
        if (target)
            target->runAccessibleAction(name);
    }

private:
    ThumbnailView* view() const { return static_cast<ThumbnailView*>(widget()); }
};

QAccessibleInterface* accessibleFactory(const QString& className, QObject* object)
{
    // Qt passes the class name with its namespace. For other names the null result lets Qt go on
    // to its other factories.
    if (className == QLatin1String("tarnwick::ThumbnailView") && object && object->isWidgetType())
        return new ThumbnailAccessible(static_cast<ThumbnailView*>(object));
    return nullptr;
}

QPixmap pixmapOf(const std::optional<QImage>& image)
{
    return image && !image->isNull() ? QPixmap::fromImage(*image) : QPixmap();
}

} // namespace

ThumbnailView::ThumbnailView(const std::optional<QImage>& image, QSize size, QWidget* parent)
    : QWidget(parent)
    , m_image(pixmapOf(image))
    , m_badge(new QLabel(this))
    , m_controls(new ThumbnailControls(this))
{
    // The factory serves the whole application, so only the first view installs it.
    static const bool installed = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
    resize(size);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);

    QFont badgeFont = font();
    badgeFont.setPointSizeF(11);
    badgeFont.setWeight(QFont::DemiBold);
    badgeFont.setStyleHint(QFont::Monospace);
    m_badge->setFont(badgeFont);
    m_badge->setStyleSheet(QStringLiteral("color: white; background: rgba(0,0,0,153); padding: 1px 4px;"));
    m_badge->hide();

    m_controls->setGeometry(rect());
    m_controls->hide();
    // Keeps the overlay above the badge, which is covered while the pointer is on the card.
    m_controls->raise();
    m_swipeQuiet.setSingleShot(true);
    m_swipeQuiet.setInterval(quietMilliseconds);
    connect(&m_swipeQuiet, &QTimer::timeout, this, &ThumbnailView::judgeSwipe);
    connectButtons();
    configure(false, std::nullopt);
}

void ThumbnailView::connectButtons()
{
    // Each button sends its one event to the delegate of the moment.
    const auto send = [this](auto call) {
        // The closure keeps `call` by value because it runs long after send() has returned.
        return [this, call] {
            if (auto target = delegate())
                call(*target);
        };
    };
    // clicked() does not tell which keys were held, so eventFilter() notes Alt from the mouse
    // events before the button handles them.
    m_controls->copyButton()->installEventFilter(this);
    connect(m_controls->copyButton(), &QPushButton::clicked, this, [this] {
        if (auto target = delegate())
            target->copy(m_copyWithAlt);
    });
    connect(m_controls->saveButton(), &QPushButton::clicked, this,
            send([](ThumbnailViewDelegate& d) { d.saveOrReveal(); }));
    connect(m_controls->closeButton(), &QToolButton::clicked, this, send([](ThumbnailViewDelegate& d) { d.close(); }));
    connect(m_controls->trashButton(), &QToolButton::clicked, this, send([](ThumbnailViewDelegate& d) { d.trash(); }));
    connect(m_controls->editButton(), &QToolButton::clicked, this, send([](ThumbnailViewDelegate& d) { d.edit(); }));
    connect(m_controls->pinButton(), &QToolButton::clicked, this, send([](ThumbnailViewDelegate& d) { d.pin(); }));
}

std::optional<QString> ThumbnailView::badgeText(double seconds)
{
    // A length that is infinite or not a number gives no badge, though configure() still treats
    // the item as a recording.
    if (!std::isfinite(seconds))
        return std::nullopt;
    // 75.4 seconds round to 75 and read 1:15. Hours are not split off: 3725 seconds read 62:05.
    const long long whole = std::llround(seconds);
    return QString::asprintf("\u25B6 %lld:%02lld", whole / 60, whole % 60);
}

void ThumbnailView::configure(bool isSaved, std::optional<double> duration, bool inHistory)
{
    const std::optional<QString> badge = duration ? badgeText(*duration) : std::nullopt;
    m_isVideo = duration.has_value();
    m_isSaved = isSaved;
    m_controls->configure(isSaved, m_isVideo, inHistory);
    m_badge->setVisible(badge.has_value());
    if (badge) {
        m_badge->setText(*badge);
        // Has to come before the move, which counts the badge's new height up from the lower edge.
        m_badge->adjustSize();
        m_badge->move(badgeInset, height() - badgeInset - m_badge->height());
    }
    setAccessibleName(m_isVideo ? quickAccessText("Recording") : quickAccessText("Screenshot"));
}

void ThumbnailView::showImage(const std::optional<QImage>& image)
{
    m_image = pixmapOf(image);
    update();
}

QStringList ThumbnailView::accessibleActions() const
{
    // runAccessibleAction() goes by position in this list, so its cases must follow any change of
    // order here.
    return {quickAccessText("Copy"), m_isSaved ? quickAccessText("Show in Folder") : quickAccessText("Save"),
            m_isVideo ? quickAccessText("Edit Video") : quickAccessText("Annotate"), quickAccessText("Close")};
}

void ThumbnailView::runAccessibleAction(const QString& name)
{
    const QStringList names = accessibleActions();
    const auto target = delegate();
    if (!target)
        return;
    // The name is looked up among the present, translated names. One that no longer applies, such
    // as "Save" after the item was saved, gives -1 and does nothing.
    switch (names.indexOf(name)) {
    case 0:
        target->copy(false);
        break;
    case 1:
        target->saveOrReveal();
        break;
    case 2:
        target->edit();
        break;
    case 3:
        target->close();
        break;
    default:
        break;
    }
}

void ThumbnailView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    // Half the pen's width of 0.5 is taken off each side, so the border drawn at the end lies
    // wholly inside the widget.
    outline.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), cornerRadius, cornerRadius);
    painter.fillPath(outline, QColor::fromRgbF(0.12, 0.12, 0.12));
    painter.setClipPath(outline);
    if (!m_image.isNull()) {
        const QRect area = rect().adjusted(imageInset, imageInset, -imageInset, -imageInset);
        QSize fitted = m_image.size() / m_image.devicePixelRatio();
        // Fits the whole picture without cropping: in a card of 200 by 150 the area is 188 by 138,
        // and a picture of 376 by 200 is drawn at 188 by 100, centred.
        fitted.scale(area.size(), Qt::KeepAspectRatio);
        const QRect target(area.center() - QPoint(fitted.width() / 2, fitted.height() / 2), fitted);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(target, m_image);
    }
    // With the clip still set, the outer half of the border would be cut away.
    painter.setClipping(false);
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.18), 0.5));
    painter.drawPath(outline);
}

void ThumbnailView::resizeEvent(QResizeEvent*)
{
    m_controls->setGeometry(rect());
    m_badge->move(badgeInset, height() - badgeInset - m_badge->height());
}

bool ThumbnailView::eventFilter(QObject* watched, QEvent* event)
{
    // Both press and release are noted. The release is seen here before the button emits
    // clicked(), so Alt at that moment is what counts. The event itself passes on.
    if (watched == m_controls->copyButton()
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease))
        m_copyWithAlt = static_cast<QMouseEvent*>(event)->modifiers().testFlag(Qt::AltModifier);
    return QWidget::eventFilter(watched, event);
}

void ThumbnailView::enterEvent(QEnterEvent*)
{
    const auto target = delegate();
    // Asked on every entry, since the answer can change while the card is up. Without a delegate
    // the button is off.
    m_controls->editButton()->setEnabled(target && target->canEdit());
    m_controls->show();
    if (target)
        target->hoverChanged(true);
}

void ThumbnailView::leaveEvent(QEvent*)
{
    // Moving onto one of the overlay's buttons does not come here: Qt sends a parent no leave
    // event when the pointer goes to its child.
    m_controls->hide();
    if (auto target = delegate())
        target->hoverChanged(false);
}

void ThumbnailView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_mouseDownPoint = event->position().toPoint();
}

void ThumbnailView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A double click opens the editor, so movement with the button still down must not start a
    // drag.
    m_mouseDownPoint.reset();
    if (auto target = delegate())
        target->edit();
}

void ThumbnailView::mouseMoveEvent(QMouseEvent* event)
{
    const auto target = delegate();
    if (!m_mouseDownPoint || !target)
        return;
    const QPointF travel = event->position() - QPointF(*m_mouseDownPoint);
    // Small movements within the threshold belong to a click. The distance is the straight line
    // from the press: 3 across and 4 down make 5.
    if (std::hypot(travel.x(), travel.y()) <= dragThreshold)
        return;
    const std::optional<QUrl> file = target->dragFile();
    // The press point is kept, so a later move tries again and the drag can begin once a file is
    // there.
    if (!file)
        return;
    // Cleared before the drag begins, or the next move could start a second one.
    m_mouseDownPoint.reset();
    QPointer<ThumbnailView> self(this);
    // The view may be gone when the file is dropped, so the callback checks it and takes the
    // delegate of that moment.
    FileDragging::begin(file->toLocalFile(), m_image, this, [self] {
        if (self) {
            if (auto current = self->delegate())
                current->fileDropped();
        }
    });
}

void ThumbnailView::mouseReleaseEvent(QMouseEvent*)
{
    m_mouseDownPoint.reset();
}

void ThumbnailView::wheelEvent(QWheelEvent* event)
{
    const QPoint delta = event->pixelDelta();
    // A plain wheel has no pixel deltas and no gestures.
    if (delta.isNull() && event->phase() == Qt::NoScrollPhase)
        return;
    if (event->phase() == Qt::ScrollBegin) {
        // Drops what an unfinished gesture may have left, so it does not count towards this one.
        m_swipeDistance = 0;
        m_swipeDown = 0;
    }
    m_swipeDistance += delta.x();
    // Qt's positive y is fingers moving up unless the device scrolls naturally.
    m_swipeDown += event->inverted() ? delta.y() : -delta.y();
    // A device with phases says when the fingers lift. Without them each event restarts the timer,
    // and the swipe is judged once no more arrive for 200 milliseconds.
    if (event->phase() == Qt::ScrollEnd)
        judgeSwipe();
    else if (event->phase() == Qt::NoScrollPhase)
        m_swipeQuiet.start();
    event->accept();
}

void ThumbnailView::judgeSwipe()
{
    // Stops a pending timeout from judging the same gesture again.
    m_swipeQuiet.stop();
    const double sideways = m_swipeDistance;
    const double down = m_swipeDown;
    // Cleared even when there is no delegate, so old distance is not added to the next swipe.
    m_swipeDistance = 0;
    m_swipeDown = 0;
    const auto target = delegate();
    if (!target)
        return;
    // Down wins only if it is the larger part: past the threshold, 90 down with 60 sideways is a
    // swipe down. Equal parts go to the sideways test, where a negative distance means left. An
    // upward swipe alone does nothing.
    if (down > swipeThreshold && std::abs(sideways) < down)
        target->swipedDown();
    else if (std::abs(sideways) > swipeThreshold)
        target->swipedAway(sideways < 0);
}

void ThumbnailView::contextMenuEvent(QContextMenuEvent* event)
{
    const auto target = delegate();
    if (!target)
        return;
    std::unique_ptr<QMenu> menu = target->menu();
    // exec() runs its own event loop until the menu closes, and the card may go in that time.
    // Nothing after it touches the view; the menu is freed on return.
    menu->exec(event->globalPos());
}

} // namespace tarnwick
