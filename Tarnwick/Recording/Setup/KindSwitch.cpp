/*
 * Draws a two-sided switch between Video and GIF and reports what the user picks. Clicks, keys and
 * accessibility actions all go through press(), which only emits chosen(); setMakesGIF() is what
 * stores the side and slides the thumb there, so the receiver has to call it for the switch to
 * move. side() is the shared geometry for painting, hit testing, the thumb and the accessible
 * elements, and it follows the font and the translated title.
 */
#include "Tarnwick/Recording/Setup/KindSwitch.h"

#include "Tarnwick/Recording/RecordingStyle.h"
#include "Tarnwick/SharedUI/PaintedAccessible.h"

#include <QAccessibleActionInterface>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <mutex>

namespace tarnwick {

namespace {

constexpr int padding = 2;
constexpr int sideHeight = 26;
constexpr int sideMargin = 12;

// The sides as elements: element 0 is Video, element 1 is GIF.
class KindSwitchAccessible final : public PaintedAccessible {
public:
    explicit KindSwitchAccessible(KindSwitch* view) : PaintedAccessible(view, QAccessible::Grouping) { }

    int elementCount() const override { return 2; }
    QAccessible::Role elementRole(int) const override { return QAccessible::Button; }
    QString elementText(int index, QAccessible::Text kind) const override
    {
        return kind == QAccessible::Name ? KindSwitch::title(index == 1) : QString();
    }
    QRect elementRect(int index) const override { return view()->side(index == 1); }
    QAccessible::State elementState(int index) const override
    {
        QAccessible::State state;
        state.selectable = true;
        state.selected = view()->makesGIF() == (index == 1);
        state.disabled = !view()->isEnabled();
        return state;
    }
    QStringList elementActions(int) const override { return {QAccessibleActionInterface::pressAction()}; }
    void doElementAction(int index, const QString&) override
    {
        // Assistive tools call this directly, not through the input events Qt withholds from a
        // disabled widget, so the check is made here.
        if (view()->isEnabled())
            view()->press(index == 1);
    }

private:
    KindSwitch* view() const { return static_cast<KindSwitch*>(widget()); }
};

// Qt asks installed factories about other classes too; the null answer leaves those to the next
// factory. The name check makes the cast valid.
QAccessibleInterface* makeKindSwitchAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1StringView(KindSwitch::staticMetaObject.className()))
        return new KindSwitchAccessible(static_cast<KindSwitch*>(object));
    return nullptr;
}

} // namespace

QString KindSwitch::title(bool gif)
{
    return gif ? QStringLiteral("GIF") : QCoreApplication::translate("Tarnwick_Recording", "Video");
}

KindSwitch::KindSwitch(QWidget* parent) : QWidget(parent)
{
    static std::once_flag accessible;
    std::call_once(accessible, [] { QAccessible::installFactory(makeKindSwitchAccessible); });
    // Reached with Tab; a click leaves the focus where it was (in a size field).
    setFocusPolicy(Qt::TabFocus);
    // The font has to be set before side() is first used for the thumb below, since the widths are
    // measured with it.
    setFont(RecordingStyle::font(12, QFont::Medium));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QCoreApplication::translate("Tarnwick_Recording", "Video or GIF"));
    m_thumb.setDuration(200);
    m_thumb.setEasingCurve(QEasingCurve::OutBack);
    connect(&m_thumb, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    m_thumb.setStartValue(QRectF(side(false)));
    m_thumb.setEndValue(QRectF(side(false)));
}

int KindSwitch::sideWidth(bool gif) const
{
    return fontMetrics().horizontalAdvance(title(gif)) + 2 * sideMargin;
}

// The GIF side starts where Video ends. With titles 36 and 24 wide the sides are 60 and 48 wide,
// at x 2 and 62, and sizeHint() gives 112 × 30.
QRect KindSwitch::side(bool gif) const
{
    const int x = gif ? padding + sideWidth(false) : padding;
    return QRect(x, padding, sideWidth(gif), sideHeight);
}

QSize KindSwitch::sizeHint() const
{
    return QSize(sideWidth(false) + sideWidth(true) + 2 * padding, sideHeight + 2 * padding);
}

void KindSwitch::setMakesGIF(bool gif)
{
    if (gif == m_makesGIF)
        return;
    m_makesGIF = gif;
    m_thumb.stop();
    // Starts from where the thumb is now, so a change in the middle of a slide turns back without
    // a jump.
    m_thumb.setStartValue(m_thumb.currentValue().isValid() ? m_thumb.currentValue() : QVariant(QRectF(side(!gif))));
    m_thumb.setEndValue(QRectF(side(gif)));
    m_thumb.start();
    update();
}

// Emits even when that side is already on; setMakesGIF() ignores the repeat.
void KindSwitch::press(bool gif)
{
    emit chosen(gif);
}

void KindSwitch::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The two sides touch, so there is no dead strip between them; a click on the 2-pixel rim does
    // nothing.
    if (side(false).contains(event->position().toPoint()))
        press(false);
    else if (side(true).contains(event->position().toPoint()))
        press(true);
}

void KindSwitch::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    // Video is drawn on the left whatever the layout direction.
    case Qt::Key_Left:
        press(false);
        break;
    case Qt::Key_Right:
        press(true);
        break;
    case Qt::Key_Space:
        press(!m_makesGIF);
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

void KindSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(RecordingStyle::primary(0.07));
    const QRectF whole = rect();
    painter.drawRoundedRect(whole, whole.height() / 2, whole.height() / 2);
    // At rest the side is measured afresh, so the thumb fits even if the font or title changed
    // since the last slide.
    const QRectF thumb = m_thumb.state() == QAbstractAnimation::Running ? m_thumb.currentValue().toRectF()
                                                                        : QRectF(side(m_makesGIF));
    painter.setBrush(QColor(0, 0, 0, 31));
    painter.drawRoundedRect(thumb.translated(0, 0.5), thumb.height() / 2, thumb.height() / 2);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(thumb, thumb.height() / 2, thumb.height() / 2);
    for (const bool gif : {false, true}) {
        painter.setPen(gif == m_makesGIF ? RecordingStyle::primary() : RecordingStyle::secondary());
        painter.drawText(side(gif), Qt::AlignCenter, title(gif));
    }
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.setBrush(Qt::NoBrush);
        // The pen is 2 wide and centred on its path, so an inset of 1 keeps the whole ring inside
        // the widget.
        const QRectF ring = whole.adjusted(1, 1, -1, -1);
        painter.drawRoundedRect(ring, ring.height() / 2, ring.height() / 2);
    }
}

} // namespace tarnwick
