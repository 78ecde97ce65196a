/*
 * Draws the widgets of a scrolling capture: a capsule of controls, a growing picture of the
 * result, and a dimmed surround with a gap in it. The first two hold a guarded pointer to the
 * session and follow its changed signal, the bar by refilling its labels and switch, the preview
 * by repainting. Clicks on the bar go straight to the session's slots. The surround knows no
 * session: its owner sets the hole and then takes the region shown() returns as the panel's mask.
 */
#include "Tarnwick/Scrolling/ScrollingViews.h"

#include "Tarnwick/Scrolling/ScrollingSession.h"
#include "Tarnwick/Scrolling/ScrollingText.h"
#include "Tarnwick/SharedUI/SymbolIcon.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarnwick {

namespace {

const QColor orange(255, 149, 0);
const QColor secondary(0, 0, 0, 140);

// The radius is half the fixed height of 28, which gives fully round ends. Colours are written as
// #AARRGGBB so that their alpha survives: black at alpha 140 becomes #8c000000.
QString capsule(const QColor& fill, const QColor& text, int padding)
{
    return QStringLiteral("QPushButton { border: none; border-radius: 14px; min-height: 28px; max-height: 28px;"
                          " padding: 0 %1px; background: %2; color: %3; }")
        .arg(padding)
        .arg(fill.name(QColor::HexArgb), text.name(QColor::HexArgb));
}

} // namespace

ScrollingBar::ScrollingBar(ScrollingSession& session, int margin, QWidget* parent)
    : QWidget(parent), m_session(&session), m_margin(margin)
{
    // Always the light look, whatever the desktop's theme.
    QPalette light;
    light.setColor(QPalette::WindowText, Qt::black);
    light.setColor(QPalette::ButtonText, Qt::black);
    setPalette(light);

    m_height = new QLabel(this);
    m_height->setObjectName(QStringLiteral("scrollingHeight"));
    QFont digits = m_height->font();
    digits.setStyleHint(QFont::Monospace);
    m_height->setFont(digits);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("scrollingStatus"));
    QFont small = m_status->font();
    // Scales the default size by 11/13, so 13 points become 11.
    small.setPointSizeF(small.pointSizeF() * 11.0 / 13.0);
    m_status->setFont(small);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->setContentsMargins(10, 0, 0, 0);
    texts->addWidget(m_height);
    texts->addWidget(m_status);
    auto* column = new QWidget(this);
    column->setLayout(texts);
    // Holds the buttons in place while the texts change, as long as the column needs no more than
    // 110 pixels.
    column->setMinimumWidth(110);

    m_autoScroll = new QPushButton(scrollingText("Auto-scroll"), this);
    m_autoScroll->setObjectName(QStringLiteral("scrollingAutoScroll"));
    m_autoScroll->setToolTip(scrollingText("Scrolls the page by itself until it ends"));
    // Without focus on a button, Space cannot press it and a click leaves the keyboard focus where
    // it was.
    m_autoScroll->setFocusPolicy(Qt::NoFocus);
    m_cancel = new QPushButton(scrollingText("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("scrollingCancel"));
    m_cancel->setToolTip(scrollingText("Esc"));
    m_cancel->setFocusPolicy(Qt::NoFocus);
    m_cancel->setStyleSheet(capsule(Qt::transparent, secondary, 2));
    m_done = new QPushButton(scrollingText("Done"), this);
    m_done->setObjectName(QStringLiteral("scrollingDone"));
    m_done->setToolTip(scrollingText("Finish (Return) \u00b7 copy and finish: Ctrl+C"));
    m_done->setFocusPolicy(Qt::NoFocus);
    m_done->setStyleSheet(capsule(QColor::fromRgbF(0.16f, 0.16f, 0.16f), Qt::white, 14));
    QFont medium = m_done->font();
    medium.setWeight(QFont::Medium);
    m_done->setFont(medium);

    auto* row = new QHBoxLayout(this);
    row->setSpacing(10);
    // The shadow's margin is added to the capsule's own padding, so the contents stay inside the
    // white body that paintEvent draws: a margin of 12 gives 18 at the sides and 17 above and
    // below.
    row->setContentsMargins(margin + 6, margin + 5, margin + 6, margin + 5);
    row->addWidget(column, 0, Qt::AlignVCenter | Qt::AlignLeading);
    row->addWidget(m_autoScroll, 0, Qt::AlignVCenter);
    row->addWidget(m_cancel, 0, Qt::AlignVCenter);
    row->addWidget(m_done, 0, Qt::AlignVCenter);

    connect(m_autoScroll, &QPushButton::clicked, &session, &ScrollingSession::toggleAutoScroll);
    connect(m_cancel, &QPushButton::clicked, &session, &ScrollingSession::cancel);
    connect(m_done, &QPushButton::clicked, &session, &ScrollingSession::finish);
    connect(&session, &ScrollingSession::changed, this, &ScrollingBar::refresh);
    // No signal has come yet, so the labels, icon and colours are filled here; the size hint is
    // meaningful only after this.
    refresh();
}

QString ScrollingBar::heightText(int height)
{
    return scrollingText("%1 px").arg(height);
}

std::pair<QString, bool> ScrollingBar::status(const ScrollingSession& session)
{
    // The order decides when several states hold at once: a session that is recovering while
    // auto-scrolling shows the recovery and its warning colour.
    if (session.isRecovering())
        return {scrollingText("Finding where it stopped\u2026"), true};
    if (session.lostTrack())
        return {scrollingText("Scroll back a little"), true};
    if (session.isAutoScrolling())
        return {scrollingText("Scrolling\u2026"), false};
    return {scrollingText("Scroll the page"), false};
}

void ScrollingBar::refresh()
{
    if (!m_session)
        return;
    const int height = m_session->height();
    // The limit itself still counts as normal: 20000 is plain, 20001 turns orange and gets the
    // tooltip.
    const bool veryLong = height > longImage;
    m_height->setText(heightText(height));
    // An empty sheet drops the orange again and falls back to the black of the bar's palette.
    m_height->setStyleSheet(veryLong ? QStringLiteral("color: %1;").arg(orange.name()) : QString());
    m_height->setToolTip(veryLong ? scrollingText("A very long image") : QString());
    const auto [text, warns] = status(*m_session);
    m_status->setText(text);
    m_status->setStyleSheet(QStringLiteral("color: %1;").arg((warns ? orange : secondary).name(QColor::HexArgb)));
    const bool on = m_session->isAutoScrolling();
    // The icon shows what a click will do, pause while scrolling runs, whereas the accessible
    // description below tells the present state.
    m_autoScroll->setIcon(SymbolIcon::icon(on ? QStringLiteral("pause.fill") : QStringLiteral("arrow.down.to.line"),
                                           Qt::black));
    m_autoScroll->setStyleSheet(capsule(QColor(0, 0, 0, on ? 31 : 15), Qt::black, 11));
    m_autoScroll->setAccessibleDescription(on ? scrollingText("On") : scrollingText("Off"));
}

void ScrollingBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The widget is larger than the visible capsule by the margin on each side; the radius comes
    // from this inner body, not from the widget.
    const QRectF body = QRectF(rect()).adjusted(m_margin, m_margin, -m_margin, -m_margin);
    const qreal radius = body.height() / 2;
    if (m_margin > 0) {
        // A soft shadow below, where a compositor shows it.
        for (int i = 8; i > 0; i -= 2) {
            painter.setPen(Qt::NoPen);
            // Four layers from the widest to the narrowest, with alphas 5, 6, 9 and 15, add up to
            // a shadow that darkens towards the capsule. The widest reaches 4 pixels out and,
            // shifted by 2, 6 pixels below, so the margin must be at least that.
            painter.setBrush(QColor(0, 0, 0, 46 / (i + 1)));
            painter.drawRoundedRect(body.adjusted(-i / 2.0, -i / 2.0 + 2, i / 2.0, i / 2.0 + 2), radius + i / 2.0,
                                    radius + i / 2.0);
        }
    }
    painter.setBrush(Qt::white);
    painter.setPen(QPen(QColor(0, 0, 0, 26), 0.5));
    // Inset by half the pen's width, so that the outline stays within the body.
    painter.drawRoundedRect(body.adjusted(0.25, 0.25, -0.25, -0.25), radius, radius);
    // ScrollingWindows::barDrawn polls this flag through hasPainted().
    m_painted = true;
}

ScrollingPreview::ScrollingPreview(ScrollingSession& session, QWidget* parent)
    : QWidget(parent), m_session(&session)
{
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&session, &ScrollingSession::changed, this, qOverload<>(&QWidget::update));
}

// Fits the image into the view less 8 pixels on each side, enlarging small images too. An image of
// 1200x3000 in a view of 196x600 has room for 180x584 and becomes 180x450 at x 8, with y 8 when
// scrolling down and 142 when scrolling up. An empty image or a view without room gives an empty
// rectangle, which paintEvent skips.
QRect ScrollingPreview::imageRect(QSize image, QSize view, bool scrollsUp)
{
    const QRect room = QRect(QPoint(), view).adjusted(8, 8, -8, -8);
    if (image.isEmpty() || room.isEmpty())
        return {};
    const QSize fitted = image.scaled(room.size(), Qt::KeepAspectRatio);
    const int x = room.x() + (room.width() - fitted.width()) / 2;
    // QRect::bottom() is the last row inside the rectangle, hence the + 1.
    const int y = scrollsUp ? room.bottom() + 1 - fitted.height() : room.y();
    return QRect(QPoint(x, y), fitted);
}

void ScrollingPreview::paintEvent(QPaintEvent*)
{
    if (!m_session || !m_session->preview())
        return;
    const QImage& image = *m_session->preview();
    const QRect target = imageRect(image.size(), size(), m_session->scrollsUp());
    if (target.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 64));
    painter.drawRoundedRect(QRectF(target).translated(0, 1).adjusted(-1, -1, 1, 1), 6, 6);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(target), 6, 6);
    // drawImage fills a plain rectangle; the clip rounds its corners to match the shadow beneath.
    painter.setClipPath(clip);
    painter.drawImage(target, image);
}

AreaDimming::AreaDimming(bool translucent, QWidget* parent)
    : QWidget(parent), m_translucent(translucent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (translucent)
        setAttribute(Qt::WA_TranslucentBackground);
}

void AreaDimming::setHole(const QRect& hole)
{
    // An unchanged hole costs no repaint. After a real change the owner must set the panel's mask
    // again, since only the widget is updated here.
    if (hole == m_hole)
        return;
    m_hole = hole;
    update();
}

QRegion AreaDimming::shown() const
{
    const QRegion all(rect());
    if (m_translucent)
        return all - QRegion(m_hole);
    // A hole of 200x150 at (100, 100) gives a ring of 204x154 at (98, 98); the intersection below
    // cuts off what lies outside the widget.
    const QRect ring = m_hole.adjusted(-frameWidth, -frameWidth, frameWidth, frameWidth);
    return (QRegion(ring) - QRegion(m_hole)) & all;
}

void AreaDimming::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setClipRegion(shown());
    if (m_translucent) {
        // Source mode writes the colour with its alpha instead of blending it over the old pixels,
        // so repaints do not add up to a darker tone.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(rect(), dim);
        painter.fillRect(m_hole, Qt::transparent);
        return;
    }
    // The clip reduces this opaque fill to the ring around the hole.
    painter.fillRect(rect(), QColor(40, 40, 40));
}

} // namespace tarnwick
