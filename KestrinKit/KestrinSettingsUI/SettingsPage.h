#pragma once

#include <QScrollArea>

class QVBoxLayout;

namespace kestrin {

// The scrolling page of one settings pane: a column of cards 26 pixels apart, inset 28 on
// the sides and 22 above and below, at most 760 pixels wide (insets included) and centred;
// in a narrower window it fills the width.
class SettingsPage : public QScrollArea {
    Q_OBJECT

public:
    static constexpr int maximumColumnWidth = 760;
    static constexpr int spacing = 26;
    static constexpr QMargins insets{28, 22, 28, 22};

    explicit SettingsPage(QWidget* parent = nullptr);

    void addWidget(QWidget* child);
    // The centred column that holds the page's content.
    QWidget* column() const { return m_column; }

private:
    QWidget* m_column;
    QVBoxLayout* m_content;
};

} // namespace kestrin
