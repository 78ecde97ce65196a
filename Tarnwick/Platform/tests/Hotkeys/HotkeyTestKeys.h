#pragma once

#include <Qt>

// The modifiers of the default capture shortcuts (Alt+Shift+3 and the like).
inline constexpr Qt::KeyboardModifiers kAltShift = Qt::AltModifier | Qt::ShiftModifier;
