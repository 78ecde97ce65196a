#pragma once

#include <QColor>
#include <QWidget>

namespace kestrin {

// The rounded backdrop behind a panel's content: the fill colour at its own alpha where
// the panel is translucent, fully opaque where it is not (the panel is then shaped to the
// same outline), with a faint rim.
class GlassView : public QWidget {
    Q_OBJECT
public:
    GlassView(const QColor& fill, bool translucent, QWidget* parent = nullptr);

    void setCornerRadius(qreal radius);
    qreal cornerRadius() const { return m_cornerRadius; }
    // The colour painted: the fill, made opaque when the view is not translucent.
    QColor paintedFill() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_fill;
    bool m_translucent;
    qreal m_cornerRadius = 0;
};

} // namespace kestrin
