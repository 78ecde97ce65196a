#pragma once

#include "KestrinKit/KestrinSettingsUI/OnboardingStep.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace kestrin {

class UserDefaults;

// The steps of an onboarding flow, where it stands and how far it got. The owner decides
// through the hooks which steps may be opened, from which the user may go back, and what
// follows a move; the shell draws the flow and moves it. With a storage key the flow keeps
// its step in the user defaults, so that a flow closed half-way resumes there. Main thread.
class OnboardingFlow : public QObject {
    Q_OBJECT

public:
    using IndexTest = std::function<bool(int index)>;
    using Changed = std::function<void(int index)>;

    // `start` wins over a stored step; either is brought into the list. `defaults` holds the
    // stored step and must be given with a storage key (and outlive the flow).
    explicit OnboardingFlow(QList<OnboardingStep> steps, std::optional<QString> storageKey = std::nullopt,
                            std::optional<qint64> start = std::nullopt, UserDefaults* defaults = nullptr,
                            QObject* parent = nullptr);

    const QList<OnboardingStep>& steps() const { return m_steps; }
    const std::optional<QString>& storageKey() const { return m_storageKey; }
    int index() const { return m_index; }
    int furthest() const { return m_furthest; }

    bool isFirst() const { return m_index == 0; }
    bool isLast() const { return !m_steps.isEmpty() && m_index + 1 == m_steps.size(); }
    // Reached already and allowed by canOpen: what the sidebar lets the user click.
    bool isReachable(int index) const;

    // Hooks; each defaults to "always".
    IndexTest canOpen = [](int) { return true; };
    IndexTest canGoBack = [](int) { return true; };
    Changed onChange;

    void go(int index);
    void next() { go(m_index + 1); }
    void back();
    // Forgets how far the flow got and returns to the first step.
    void restart();
    // The flow is complete: its stored step goes.
    void finished();

signals:
    void indexChanged(int index);
    void furthestChanged(int furthest);

private:
    void setIndex(int index);
    void setFurthest(int furthest);

    QList<OnboardingStep> m_steps;
    std::optional<QString> m_storageKey;
    UserDefaults* m_defaults;
    int m_index = 0;
    int m_furthest = 0;
};

} // namespace kestrin
