#pragma once

#include <QWidget>

class QLabel;

namespace kestrin {

class WrappedLabel;

// A page of an onboarding flow: a title, a subtitle that wraps, then the page's body.
class OnboardingPage : public QWidget {
    Q_OBJECT

public:
    OnboardingPage(const QString& title, const QString& subtitle, QWidget* content, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    WrappedLabel* subtitleLabel() const { return m_subtitle; }
    QWidget* content() const { return m_content; }

private:
    QLabel* m_title;
    WrappedLabel* m_subtitle;
    QWidget* m_content;
};

} // namespace kestrin
