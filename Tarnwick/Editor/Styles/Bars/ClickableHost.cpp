/*
 * Wraps a content widget in a fixed-size host that runs one stored action, either on a left press
 * or through the assistive press.
 */
#include "Tarnwick/Editor/Styles/Bars/ClickableHost.h"

#include "Tarnwick/Editor/Styles/Bars/BarButtonAccessibility.h"

#include <QMouseEvent>
#include <QVBoxLayout>

namespace tarnwick {

ClickableHost::ClickableHost(QWidget* content, std::function<void()> action, QWidget* parent)
    : QWidget(parent)
    , m_content(content)
    , m_action(std::move(action))
{
    setFixedSize(sizeHint());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content, 0, Qt::AlignCenter);
    // Presses on the content fall through to the host, which would otherwise miss them wherever
    // the content accepts the mouse.
    content->setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    BarButtonAccessibility::install();
}

bool ClickableHost::accessibilityPress()
{
    if (m_action)
        m_action();
    return true;
}

void ClickableHost::mousePressEvent(QMouseEvent* event)
{
    // Other buttons go to the base class, which lets them pass on to the parent.
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    if (m_action)
        m_action();
}

} // namespace tarnwick
