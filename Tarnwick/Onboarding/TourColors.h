#pragma once

#include <QColor>

// The system colours the tour's tiles and marks use, as the desktop's light theme shows them.
namespace tarnwick::TourColors {

inline const QColor orange{0xff, 0x95, 0x00};
inline const QColor green{0x34, 0xc7, 0x59};
inline const QColor teal{0x30, 0xb0, 0xc7};
inline const QColor pink{0xff, 0x2d, 0x55};
inline const QColor blue{0x00, 0x7a, 0xff};
inline const QColor purple{0xaf, 0x52, 0xde};
inline const QColor red{0xff, 0x3b, 0x30};

} // namespace tarnwick::TourColors
