#pragma once

#include <QColor>
#include <QIcon>
#include <QWidget>

namespace kestrin {

class WrappedLabel;

// A line of an onboarding card led by a symbol in its tile; the text wraps.
class OnboardingBullet : public QWidget {
    Q_OBJECT

public:
    OnboardingBullet(const QIcon& symbol, const QColor& tint, const QString& text, QWidget* parent = nullptr);

    WrappedLabel* label() const { return m_label; }

private:
    WrappedLabel* m_label;
};

} // namespace kestrin
