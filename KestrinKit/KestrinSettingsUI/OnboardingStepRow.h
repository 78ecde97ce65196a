#pragma once

#include "KestrinKit/KestrinSettingsUI/OnboardingStep.h"

#include <QAbstractButton>

namespace kestrin {

// One step in an onboarding sidebar: its tile and name, coloured once reached and grey
// before, a green checkmark on steps behind the current one, and a light fill behind the
// current one. The whole row takes the click.
class OnboardingStepRow : public QAbstractButton {
    Q_OBJECT

public:
    explicit OnboardingStepRow(OnboardingStep step, QWidget* parent = nullptr);

    // Where the row stands against the flow: reached (coloured), current (filled, selected),
    // done (before the current one: checkmark).
    void setState(bool reached, bool current, bool done);
    bool isReached() const { return m_reached; }
    bool isCurrent() const { return m_current; }
    bool showsCheckmark() const { return m_done; }
    QColor tileColor() const;
    QColor titleColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    OnboardingStep m_step;
    bool m_reached = false;
    bool m_current = false;
    bool m_done = false;
};

} // namespace kestrin
