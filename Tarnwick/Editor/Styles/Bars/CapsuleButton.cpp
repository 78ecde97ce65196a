/*
 * Paints a pill-shaped button and turns raw mouse events into a click or a drag. The setters and
 * mouse handlers only change flags and ask for a repaint; paintEvent() derives the whole look from
 * those flags and the palette. A left press arms m_pressed, and a drag, a release or disabling
 * disarms it, so a release clicks only if the press is still armed. The assistive press bypasses
 * this and calls onClick directly.
 */
#include "Tarnwick/Editor/Styles/Bars/CapsuleButton.h"

#include "Tarnwick/Editor/Styles/Bars/BarButtonAccessibility.h"
#include "Tarnwick/SharedUI/SymbolIcon.h"

#include <QAccessible>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace tarnwick {

namespace {

constexpr int glyphSide = 16;
constexpr int titleHeight = 26;

QFont titleFont(const QFont& base)
{
    QFont font = base;
    font.setWeight(QFont::Medium);
    return font;
}

// Fills with the colour, then keeps it only where the glyph is opaque, in proportion to its alpha.
// The pixel ratio is copied before painting so that the glyph covers the image pixel for pixel.
QImage tinted(const QImage& glyph, const QColor& color)
{
    QImage image(glyph.size(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(glyph.devicePixelRatio());
    image.fill(color);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.drawImage(QPoint(0, 0), glyph);
    return image;
}

} // namespace

// Only the name is stored; the image is made at the first paint, when the pixel ratio is known.
CapsuleButton::CapsuleButton(const QString& symbol, const QString& help, QSize size, QWidget* parent)
    : QWidget(parent)
    , m_size(size)
    , m_symbol(symbol)
{
    setUp(help);
}

// With no symbol name set, glyph() never replaces the given image.
CapsuleButton::CapsuleButton(const QImage& glyph, const QString& help, QSize size, QWidget* parent)
    : QWidget(parent)
    , m_size(size)
    , m_glyph(glyph)
{
    setUp(help);
}

// The parent argument has no default: it is what tells this constructor from the symbol one, which
// also starts with two strings.
CapsuleButton::CapsuleButton(const QString& title, const QString& help, QWidget* parent)
    : QWidget(parent)
    , m_title(title)
{
    const QFontMetricsF metrics(titleFont(font()));
    // Measured in the font that paintEvent() draws with. A title 41.3 wide is rounded up to 42,
    // making the button 70 wide with 14 free on each side.
    m_size = QSize(int(std::ceil(metrics.horizontalAdvance(title))) + 28, titleHeight);
    setUp(help);
}

void CapsuleButton::setUp(const QString& help)
{
    // Registered before the name and state updates below, which can make Qt look up this button's
    // interface.
    BarButtonAccessibility::install();
    setFixedSize(m_size);
    setToolTip(help);
    setAccessibleName(m_title.isEmpty() ? help : m_title);
    setAccessibleDescription(help);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
    refresh();
}

void CapsuleButton::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    refresh();
}

// Hides QWidget's setter and leaves the widget itself enabled, so hover and mouse events keep
// arriving. A call through a QWidget pointer reaches the base setter instead.
void CapsuleButton::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    // A press under way is dropped for good: enabling again before the release does not bring the
    // click back.
    if (!enabled)
        m_pressed = false;
    refresh();
}

void CapsuleButton::setChoice(bool choice)
{
    if (choice == m_choice)
        return;
    m_choice = choice;
    refresh();
}

double CapsuleButton::drawnOpacity() const
{
    if (!m_enabled)
        return 0.35;
    return m_pressed ? 0.7 : 1.0;
}

bool CapsuleButton::accessibilityPress()
{
    if (!m_enabled)
        return false;
    if (onClick)
        onClick();
    return true;
}

void CapsuleButton::refresh()
{
    // Assistive tools hear of the changed role, selection or enabled state.
    QAccessible::State changed;
    // In this event the bits name the states that may have changed, not their new values.
    changed.disabled = true;
    changed.checked = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
    update();
}

QImage CapsuleButton::glyph(qreal devicePixelRatio)
{
    // A symbol is rendered again when the pixel ratio changes, such as on a move to another
    // screen. Black serves because tinted() uses only the alpha.
    if (!m_symbol.isEmpty() && (m_glyph.isNull() || m_glyph.devicePixelRatio() != devicePixelRatio))
        m_glyph = SymbolIcon::image(m_symbol, glyphSide, Qt::black, devicePixelRatio, SymbolIcon::Weight::medium);
    return m_glyph;
}

void CapsuleButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(drawnOpacity());
    const QColor accent = palette().color(QPalette::Highlight);
    const QColor label = palette().color(QPalette::WindowText);
    QColor background = Qt::transparent;
    if (m_selected) {
        background = accent;
        background.setAlphaF(0.22f);
    } else if (m_hovered) {
        background = label;
        background.setAlphaF(0.09f);
    }
    const QRectF pill = QRectF(rect());
    // Half the height makes the ends full semicircles: 13 for a height of 26.
    const qreal radius = pill.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawRoundedRect(pill, radius, radius);
    const QColor ink = m_selected ? accent : label;
    if (!m_title.isEmpty()) {
        painter.setFont(titleFont(font()));
        painter.setPen(ink);
        painter.drawText(rect(), Qt::AlignCenter, m_title);
        return;
    }
    const QImage shape = glyph(devicePixelRatioF());
    if (shape.isNull())
        return;
    // Measured in points, not pixels: an image of 32 pixels at ratio 2 counts as 16, and sits at
    // (7, 5) in a button of 30 × 26.
    const QSizeF side = shape.deviceIndependentSize();
    painter.drawImage(QPointF((width() - side.width()) / 2, (height() - side.height()) / 2), tinted(shape, ink));
}

void CapsuleButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    refresh();
    QWidget::enterEvent(event);
}

void CapsuleButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    refresh();
    QWidget::leaveEvent(event);
}

void CapsuleButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // Cleared even while disabled, so dragged() speaks only of the latest left press.
    m_dragged = false;
    if (m_enabled) {
        m_pressed = true;
        update();
    }
}

void CapsuleButton::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton) || !onDrag || !m_enabled || m_dragged)
        return;
    // No threshold: the first movement of the press is the drag.
    m_dragged = true;
    // Disarmed before the callback runs, so the release that ends the drag cannot click.
    m_pressed = false;
    update();
    onDrag(event);
}

void CapsuleButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    // Remembered first, because the flag is cleared before the callback. onClick runs last and no
    // member is touched after it.
    const bool wasPressed = m_pressed;
    m_pressed = false;
    update();
    if (wasPressed && m_enabled && !m_dragged && rect().contains(event->position().toPoint()) && onClick)
        onClick();
}

void CapsuleButton::changeEvent(QEvent* event)
{
    // Light or dark: the colours come from the palette at each paint.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        update();
    QWidget::changeEvent(event);
}

} // namespace tarnwick
