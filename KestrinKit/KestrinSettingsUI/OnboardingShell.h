#pragma once

#include <QList>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace kestrin {

class OnboardingFlow;
class OnboardingStepRow;
class PillButton;

// The frame of an onboarding window, fixed at 780 × 560: a sidebar of the flow's steps
// (those reached and allowed can be clicked), the current step's page, and a footer with
// "Back", the step counter and the owner's buttons. The page and the buttons are made anew
// whenever the step changes; the owner asks for new buttons when what they depend on
// changes. Return presses the button marked with answerReturn().
class OnboardingShell : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize shellSize{780, 560};
    static constexpr int sidebarWidth = 210;

    using Content = std::function<QWidget*()>;
    using Buttons = std::function<QList<QAbstractButton*>()>;

    OnboardingShell(OnboardingFlow* flow, Content content, Buttons buttons, QWidget* parent = nullptr);
    // With the kit's "Next" / "Done" button as the footer's only button.
    OnboardingShell(OnboardingFlow* flow, std::function<void()> onFinish, Content content, QWidget* parent = nullptr);

    // Marks the footer button that Return presses.
    static void answerReturn(QAbstractButton* button);

    void refreshButtons();

    OnboardingFlow* flow() const { return m_flow; }
    QList<OnboardingStepRow*> stepRows() const { return m_rows; }
    PillButton* backButton() const { return m_back; }
    QLabel* counter() const { return m_counter; }
    QWidget* content() const { return m_content; }
    QList<QAbstractButton*> buttons() const;
    // The button Return presses now; none when no button answers it.
    QAbstractButton* returnButton() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* makeSidebar();
    void showStep();
    void refreshSidebar();
    void pressReturn();

    OnboardingFlow* m_flow;
    Content m_makeContent;
    Buttons m_makeButtons;
    QList<OnboardingStepRow*> m_rows;
    QVBoxLayout* m_main;
    QVBoxLayout* m_contentBox;
    QPointer<QWidget> m_content;
    PillButton* m_back;
    QLabel* m_counter;
    QHBoxLayout* m_buttonRow;
    QList<QPointer<QAbstractButton>> m_buttons;
};

} // namespace kestrin
