#pragma once

#include <QWidget>

namespace kestrin {

// The face of a MenuPicker: the chosen title and a small chevron, 26 pixels high, inset 8
// on both sides; the whole rectangle takes clicks.
class MenuLabel : public QWidget {
    Q_OBJECT

public:
    explicit MenuLabel(const QString& text = {}, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

} // namespace kestrin
