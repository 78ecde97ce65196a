#pragma once

#include <QLabel>

namespace tarnwick {

// The grey heading of a row of the style popover, in the caption font.
class Caption : public QLabel {
    Q_OBJECT

public:
    explicit Caption(const QString& text, QWidget* parent = nullptr);

    // The caption font and a secondary (or, fainter, tertiary) text colour for a label.
    static void style(QLabel& label, bool tertiary = false);
    // Digits of equal width at the size of `base`, so that numbers do not jitter as they change.
    static QFont digits(const QFont& base);
};

} // namespace tarnwick
