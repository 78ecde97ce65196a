#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;
class QWidget;

namespace tarnwick {

// A small dark pill with an optional colour swatch and one line of text, placed under a
// rectangle and kept inside the host's bounds: the size label under a selection, the
// read-out under the loupe. Host coordinates (top-left origin, points); the host paints
// it from its paint event and is asked to repaint what changes. Starts hidden. Main thread.
class LabelLayer {
public:
    static constexpr double height = 22;

    LabelLayer();

    // The widget the label is painted into; it repaints the areas the label leaves and takes.
    void install(QWidget* host);

    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden);

    // Lays the label out 6 points under `below` (inside its bottom edge when there is no
    // room under it) and shows it.
    void show(const QString& text, const std::optional<QColor>& color, const QRectF& below, const QRectF& bounds);

    void paint(QPainter& painter) const;

    QString text() const { return m_text; }
    std::optional<QColor> color() const { return m_color; }
    // The pill in host coordinates; the swatch and the text inside it, relative to the pill.
    QRectF frame() const { return m_frame; }
    QRectF swatchFrame() const;
    QRectF textFrame() const;
    // What the label covers in the host; empty while hidden.
    QRect area() const;

private:
    void changed(const QRect& before);

    QFont m_font;
    QFontMetricsF m_metrics;
    QPointer<QWidget> m_host;
    bool m_hidden = true;
    QString m_text;
    std::optional<QColor> m_color;
    QRectF m_frame;
    double m_textWidth = 0;
};

} // namespace tarnwick
