/*
 * Wraps the tour's content in a fixed-size top-level window that announces its closing and can be
 * dragged by its background.
 */
#include "Tarnwick/Onboarding/OnboardingWindow.h"

#include "Tarnwick/Onboarding/OnboardingText.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWindow>

namespace tarnwick {

OnboardingWindow::OnboardingWindow(QWidget* content, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(tourText("Welcome"));
    setObjectName(QStringLiteral("welcomeTour"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    // Ties the window to the layout's size hint, so it also follows when the content's hint
    // changes.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void OnboardingWindow::closeEvent(QCloseEvent* event)
{
    // Sent before the base class handles the event, so receivers still find the window whole; they
    // must not delete it directly here.
    emit closing();
    QWidget::closeEvent(event);
}

// Presses that no control took arrive here: the background moves the window.
void OnboardingWindow::mousePressEvent(QMouseEvent* event)
{
    // There is no handle before the native window exists, and startSystemMove() returns false
    // where the platform cannot do it; the press then gets the default handling.
    if (event->button() == Qt::LeftButton && windowHandle() && windowHandle()->startSystemMove()) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

} // namespace tarnwick
