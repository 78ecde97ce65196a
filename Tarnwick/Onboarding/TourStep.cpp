/*
 * Turns a stored number into a tour step and gives a step its name, symbol and colour. The three
 * lookups are switches without a default branch, so a compiler that warns about unhandled
 * enumerators points at each of them when a step is added.
 */
#include "Tarnwick/Onboarding/TourStep.h"

#include "Tarnwick/Onboarding/OnboardingText.h"
#include "Tarnwick/Onboarding/TourColors.h"

namespace tarnwick {

std::optional<TourStep> tourStep(qint64 rawValue)
{
    // The array's size is the upper bound, which works because the enumerators count up from 0
    // without gaps: 5 gives firstCapture, while 6 and -1 give nothing. The cast keeps the
    // comparison signed.
    if (rawValue < 0 || rawValue >= qint64(allTourSteps.size()))
        return std::nullopt;
    return TourStep(rawValue);
}

QString title(TourStep step)
{
    switch (step) {
    case TourStep::welcome:
        return tourText("Hello");
    case TourStep::screenRecording:
        return tourText("Screen Recording");
    case TourStep::morePermissions:
        return tourText("More Permissions");
    case TourStep::shortcuts:
        return tourText("Shortcuts");
    case TourStep::afterCapture:
        return tourText("After a Capture");
    case TourStep::firstCapture:
        return tourText("First Screenshot");
    }
    // Reached only by a value that is no enumerator, such as one cast from an unchecked number.
    return {};
}

QString symbol(TourStep step)
{
    switch (step) {
    case TourStep::welcome:
        return QStringLiteral("hand.wave.fill");
    case TourStep::screenRecording:
        return QStringLiteral("lock.shield.fill");
    case TourStep::morePermissions:
        return QStringLiteral("mic.fill");
    case TourStep::shortcuts:
        return QStringLiteral("command");
    case TourStep::afterCapture:
        return QStringLiteral("photo.on.rectangle.angled");
    case TourStep::firstCapture:
        return QStringLiteral("camera.viewfinder");
    }
    return {};
}

QColor tint(TourStep step)
{
    switch (step) {
    case TourStep::welcome:
        return TourColors::orange;
    case TourStep::screenRecording:
        return TourColors::green;
    case TourStep::morePermissions:
        return TourColors::teal;
    case TourStep::shortcuts:
        return TourColors::pink;
    case TourStep::afterCapture:
        return TourColors::blue;
    case TourStep::firstCapture:
        return TourColors::purple;
    }
    // A default QColor is an invalid colour, not black.
    return {};
}

} // namespace tarnwick
