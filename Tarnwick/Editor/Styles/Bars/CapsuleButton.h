#pragma once

#include <QImage>
#include <QWidget>

#include <functional>

class QMouseEvent;

namespace tarnwick {

// The one button look of the editor's bars: a small pill showing a symbol or a short title.
// It draws its selected (accent), hovered, pressed and disabled (dimmed to 35 %) states
// itself; selected beats hovered. A click counts only when released inside; with `onDrag`
// set, the first movement of a press goes there instead and that press never clicks.
// A disabled button still shows its hover and selection, dimmed, and ignores the mouse.
class CapsuleButton : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize barSize{30, 26};

    // A symbol of the shared table (SymbolIcon); an unknown one leaves the button empty.
    CapsuleButton(const QString& symbol, const QString& help, QSize size = barSize, QWidget* parent = nullptr);
    // A template glyph of our own: only its alpha counts; it is tinted like the symbols.
    CapsuleButton(const QImage& glyph, const QString& help, QSize size = barSize, QWidget* parent = nullptr);
    // A title button, as wide as the title in the medium system font plus 28, 26 high.
    CapsuleButton(const QString& title, const QString& help, QWidget* parent);

    std::function<void()> onClick;
    std::function<void(QMouseEvent*)> onDrag;

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    // One of a group of exclusive choices: its accessible role is a radio button.
    bool isChoice() const { return m_choice; }
    void setChoice(bool choice);
    bool isHovered() const { return m_hovered; }
    bool isPressed() const { return m_pressed; }
    bool dragged() const { return m_dragged; }
    const QString& title() const { return m_title; }
    // The opacity the button is drawn with: 0.35 disabled, 0.7 pressed, else 1.
    double drawnOpacity() const;

    // The assistive press: runs onClick when enabled; answers whether it did.
    bool accessibilityPress();

    QSize sizeHint() const override { return m_size; }
    QSize minimumSizeHint() const override { return m_size; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setUp(const QString& help);
    QImage glyph(qreal devicePixelRatio);
    void refresh();

    QSize m_size;
    QString m_symbol;
    QImage m_glyph;
    QString m_title;
    bool m_selected = false;
    bool m_enabled = true;
    bool m_choice = false;
    bool m_hovered = false;
    bool m_pressed = false;
    bool m_dragged = false;
};

} // namespace tarnwick
