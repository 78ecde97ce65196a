#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>

class QPainter;

// The look the recording's panels share: light capsules with dark ink.
namespace tarnwick::RecordingStyle {

// The ink at an opacity (0 to 1): text and symbols at full strength, fills faintly.
QColor primary(qreal opacity = 1);
// Secondary text and symbols.
QColor secondary(qreal opacity = 1);
QColor tertiary();
inline const QColor record = QColor(255, 59, 48);
inline const QColor warning = QColor(255, 149, 0);

// The clear room kept around a capsule for its shadow, where a compositor can show one.
int shadowMargin(bool translucent);
// A light capsule filling the rectangle, with a soft shadow inside the margin around it.
void paintCapsule(QPainter& painter, const QRectF& body, bool withShadow);

// The system font at a point size and weight. Its digits are of equal width, so numbers
// that change do not jiggle.
QFont font(qreal pointSize, QFont::Weight weight = QFont::Normal);

} // namespace tarnwick::RecordingStyle
