/*
 * Edits an optional colour through a binding, where no value means automatic. The swatches and the
 * checkbox both end in write(), which hands the colour to its owner and then calls sync() to read
 * back what was stored. sync() compares that with m_shown and builds new swatches only when the
 * colour differs. The link to the shared colour panel lasts only while the popover is visible.
 */
#include "Tarnwick/Editor/Styles/PictureBars/PictureColorPopover.h"

#include "Tarnwick/Editor/Session/EditorText.h"
#include "Tarnwick/Editor/Styles/Popover/Caption.h"
#include "Tarnwick/Editor/Styles/Popover/Swatches.h"
#include "Tarnwick/SharedUI/SymbolIcon.h"

#include <QCheckBox>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarnwick {

PictureColorPopover::PictureColorPopover(Binding<std::optional<RGBA>> color, bool allowsAuto, ColorPanel& panel,
                                         std::function<void()> pickFromPicture, QWidget* parent)
    : QWidget(parent)
    , m_color(std::move(color))
    , m_bridge(panel)
    , m_pickFromPicture(std::move(pickFromPicture))
    , m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(14, 14, 14, 14);
    m_column->setSpacing(12);
    m_column->setSizeConstraint(QLayout::SetFixedSize);

    if (allowsAuto) {
        auto* choice = new QWidget(this);
        auto* lines = new QVBoxLayout(choice);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(2);
        m_autoBox = new QCheckBox(editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Auto")), choice);
        m_autoBox->setFocusPolicy(Qt::NoFocus);
        // clicked comes from the user only; setChecked() in sync() does not raise it, so updating
        // the box never writes a colour.
        connect(m_autoBox, &QCheckBox::clicked, this, &PictureColorPopover::setAuto);
        auto* caption = new Caption(editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "The color around the area")),
                                    choice);
        // Under the checkbox's text, not under its box.
        const int indent = style()->pixelMetric(QStyle::PM_IndicatorWidth)
            + style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
        caption->setContentsMargins(indent, 0, 0, 0);
        lines->addWidget(m_autoBox);
        lines->addWidget(caption);
        m_column->addWidget(choice);
    }

    m_pick = new QToolButton(this);
    m_pick->setAutoRaise(true);
    m_pick->setFocusPolicy(Qt::NoFocus);
    m_pick->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_pick->setIcon(SymbolIcon::icon(QStringLiteral("eyedropper"), palette().color(QPalette::WindowText)));
    m_pick->setText(editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Pick from the picture (I)")));
    connect(m_pick, &QToolButton::clicked, this, [this] {
        if (m_pickFromPicture)
            m_pickFromPicture();
    });
    m_column->addWidget(m_pick);
    sync();
}

void PictureColorPopover::sync()
{
    const std::optional<RGBA> color = m_color.get ? m_color.get() : std::nullopt;
    // The test for swatches lets the first call through even when the colour equals m_shown, since
    // nothing has been built yet.
    if (m_shown == color && m_swatches)
        return;
    m_shown = color;
    if (m_autoBox)
        m_autoBox->setChecked(!color.has_value());
    // The swatches mark the colour they were made with.
    Swatches* made = new Swatches(color, m_bridge, [this](const RGBA& picked) { write(picked); }, this);
    if (m_swatches) {
        m_column->replaceWidget(m_swatches, made);
        // A click on one of its swatches may have led here.
        m_swatches->hide();
        // Deleted only once control is back in the event loop, so a handler still running in the
        // old swatches can finish.
        m_swatches->deleteLater();
    } else {
        // On the first call the column already holds the pick button, so the swatches go in above
        // it: at 1 below the Auto block, or at 0 without one.
        m_column->insertWidget(m_autoBox ? 1 : 0, made);
    }
    m_swatches = made;
    emit contentChanged();
}

// The owner may store something other than what it was given, so the display is taken from the
// getter and not from the argument.
void PictureColorPopover::write(std::optional<RGBA> color)
{
    if (m_color.set)
        m_color.set(color);
    sync();
}

void PictureColorPopover::setAuto(bool on)
{
    if (on) {
        write(std::nullopt);
        return;
    }
    // Switching automatic off always leaves a colour.
    const std::optional<RGBA> current = m_color.get ? m_color.get() : std::nullopt;
    // A colour that is already set is written again unchanged; white stands in only when there was
    // none.
    write(current.value_or(rgba::white));
}

void PictureColorPopover::showEvent(QShowEvent* event)
{
    // The colour may have changed while the popover was hidden, so it is read again before
    // showing.
    sync();
    QWidget::showEvent(event);
}

void PictureColorPopover::hideEvent(QHideEvent* event)
{
    // The colour panel may stay open; what it picks no longer belongs here.
    m_bridge.detach();
    QWidget::hideEvent(event);
}

} // namespace tarnwick
