#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace kestrin {

// One step of an onboarding flow as its sidebar shows it: the name (already in the user's
// language), the symbol drawn white in its tile and the tile's colour.
struct OnboardingStep {
    QString title;
    QIcon symbol;
    QColor tint;

    // Icons have no equality of their own: the same icon object counts as the same symbol.
    friend bool operator==(const OnboardingStep& a, const OnboardingStep& b)
    {
        return a.title == b.title && a.symbol.cacheKey() == b.symbol.cacheKey() && a.tint == b.tint;
    }
};

} // namespace kestrin
