#pragma once

#include "KestrinKit/KestrinSettingsUI/WrappedLabel.h"

namespace kestrin {

// A small coloured line under a row's title (an explanation, a warning); it wraps.
class RowHint : public WrappedLabel {
    Q_OBJECT

public:
    RowHint(const QString& text, const QColor& color, QWidget* parent = nullptr);
};

} // namespace kestrin
