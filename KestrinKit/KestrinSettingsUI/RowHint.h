#pragma once

#include <QLabel>

namespace kestrin {

// A small coloured line under a row's title (an explanation, a warning); it wraps.
class RowHint : public QLabel {
    Q_OBJECT

public:
    RowHint(const QString& text, const QColor& color, QWidget* parent = nullptr);
};

} // namespace kestrin
