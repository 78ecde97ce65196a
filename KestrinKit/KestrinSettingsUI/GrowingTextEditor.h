#pragma once

#include "KestrinKit/KestrinSettingsUI/Binding.h"

#include <QWidget>

#include <optional>

class QTextEdit;

namespace kestrin {

// A multi-line text field as tall as its text wrapped at its width (an empty last line after
// a trailing line feed counts, one line at least), up to maxHeight, beyond which it scrolls
// inside. A placeholder shows while the text is empty. Writes the binding as the user types.
class GrowingTextEditor : public QWidget {
    Q_OBJECT

public:
    static constexpr QMargins insets{3, 6, 3, 8};

    GrowingTextEditor(Binding<QString> text, const QString& placeholder, std::optional<int> maxHeight = std::nullopt,
                      QWidget* parent = nullptr);

    QTextEdit* editor() const { return m_editor; }
    bool showsPlaceholder() const;
    // The height of the text area alone, without the insets.
    int textHeight() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int contentHeight(int width) const;
    void textChanged();
    void fitHeight();

    Binding<QString> m_binding;
    QString m_placeholder;
    std::optional<int> m_maxHeight;
    QTextEdit* m_editor;
};

} // namespace kestrin
