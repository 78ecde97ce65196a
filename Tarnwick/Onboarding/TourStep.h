#pragma once

#include <QColor>
#include <QString>

#include <array>
#include <optional>

namespace tarnwick {

// The six steps of the welcome tour, in order.
enum class TourStep {
    welcome = 0,
    screenRecording = 1,
    morePermissions = 2,
    shortcuts = 3,
    afterCapture = 4,
    firstCapture = 5,
};

inline constexpr std::array allTourSteps{TourStep::welcome,   TourStep::screenRecording, TourStep::morePermissions,
                                         TourStep::shortcuts, TourStep::afterCapture,    TourStep::firstCapture};

// None outside 0 to 5.
std::optional<TourStep> tourStep(qint64 rawValue);
// The name in the sidebar, in the user's language.
QString title(TourStep step);
// The symbol and tile colour of the step in the sidebar.
QString symbol(TourStep step);
QColor tint(TourStep step);

} // namespace tarnwick
