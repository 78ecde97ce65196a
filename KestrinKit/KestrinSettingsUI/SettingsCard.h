#pragma once

#include <QWidget>

#include <optional>

class QLabel;

namespace kestrin {

class DividedRows;

// A titled group of rows: an optional header (title and an accessory at its trailing end),
// the rows on a rounded fill, and an optional footer that wraps. No border, no shadow.
class SettingsCard : public QWidget {
    Q_OBJECT

public:
    explicit SettingsCard(std::optional<QString> title = std::nullopt, std::optional<QString> footer = std::nullopt,
                          QWidget* accessory = nullptr, QWidget* parent = nullptr);

    void addRow(QWidget* row);
    DividedRows* rows() const { return m_rows; }
    // None when the card has neither title nor accessory.
    QWidget* header() const { return m_header; }
    QLabel* footer() const { return m_footer; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_header = nullptr;
    DividedRows* m_rows;
    QLabel* m_footer = nullptr;
};

} // namespace kestrin
