#pragma once

#include <QFont>
#include <QString>
#include <QTextLayout>

namespace tarnwick {

// A text's lines laid out without wrapping, one below the other from y = 0, each aligned
// within the line width, on a 72 dpi device where a point is a pixel.
class StackedLines {
public:
    StackedLines(const QString& string, const QFont& font, Qt::Alignment alignment, double lineWidth);

    // The longest line's width without its trailing spaces.
    double naturalWidth() const { return m_naturalWidth; }
    // The longest line's advance, trailing spaces included.
    double advance() const { return m_advance; }
    double height() const { return m_height; }
    const QTextLayout& layout() const { return m_layout; }

private:
    QTextLayout m_layout;
    double m_naturalWidth = 0;
    double m_advance = 0;
    double m_height = 0;
};

} // namespace tarnwick
