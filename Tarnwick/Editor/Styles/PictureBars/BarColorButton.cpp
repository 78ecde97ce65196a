/*
 * Shows a bound colour as a dot and opens a popover to change it. The button and the popover each
 * hold the binding: the popover writes through it and signals contentChanged, on which the button
 * reads the colour back and the frame fits itself again.
 */
#include "Tarnwick/Editor/Styles/PictureBars/BarColorButton.h"

#include "Tarnwick/Editor/Styles/Bars/ColorDot.h"
#include "Tarnwick/Editor/Styles/PictureBars/PictureColorPopover.h"
#include "Tarnwick/Editor/Styles/Popover/Popover.h"

#include <QHBoxLayout>

namespace tarnwick {

BarColorButton::BarColorButton(Binding<std::optional<RGBA>> color, bool allowsAuto, const QString& help,
                               ColorPanel& panel, std::function<void()> pickFromPicture, QWidget* parent)
    : QAbstractButton(parent)
    , m_color(color)
{
    setToolTip(help);
    setAccessibleName(help);
    setFocusPolicy(Qt::NoFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(3, 0, 3, 0);
    m_dot = new ColorDot(std::nullopt, this);
    // The dot covers much of the button, so it lets the mouse through for clicks to reach the
    // button.
    m_dot->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_dot, 0, Qt::AlignCenter);
    setFixedSize(sizeHint());

    // The binding was copied into m_color above, so the parameter can be moved here. The closure
    // reads m_popover only when it runs, which is why it can be written before the popover is made
    // on the next statement.
    m_colors = new PictureColorPopover(std::move(color), allowsAuto, panel, [this, pick = std::move(pickFromPicture)] {
        m_popover->hide();
        if (pick)
            pick();
    });
    m_popover = std::make_unique<Popover>(m_colors);
    connect(m_colors, &PictureColorPopover::contentChanged, m_popover.get(), &Popover::fit);
    // The dot follows what the popover writes while it is open.
    connect(m_colors, &PictureColorPopover::contentChanged, this, &BarColorButton::refresh);
    connect(this, &QAbstractButton::clicked, this, &BarColorButton::showColors);
    refresh();
}

// Defined here, where Popover is a complete type, as the unique_ptr needs that to delete it.
BarColorButton::~BarColorButton() = default;

QSize BarColorButton::sizeHint() const
{
    // The 6 is the row's left and right margins of 3 each.
    return {ColorDot::side + 6, 24};
}

void BarColorButton::refresh()
{
    if (m_color.get)
        m_dot->setColor(m_color.get());
}

bool BarColorButton::showsColors() const
{
    return m_popover->isVisible();
}

void BarColorButton::showColors()
{
    m_colors->sync();
    m_popover->showAt(this, rect());
}

void BarColorButton::paintEvent(QPaintEvent*)
{
    // No bezel: the dot is the button.
}

} // namespace tarnwick
