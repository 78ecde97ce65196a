#pragma once

#include <QWidget>

#include <optional>

class QLabel;

namespace kestrin {

class RowHint;

// One line of a settings card: the title (with an optional explanation and warning under
// it) on the leading side, the control on the trailing side, at least 44 pixels tall and
// centred vertically. A narrow row wraps its title rather than crowding the control.
class SettingRow : public QWidget {
    Q_OBJECT

public:
    static constexpr int spacing = 16;
    static constexpr int minimumGap = 12;

    SettingRow(const QString& title, std::optional<QString> subtitle, std::optional<QString> warning,
               QWidget* control, QWidget* parent = nullptr);

    QString title() const;
    QLabel* titleLabel() const { return m_title; }
    RowHint* subtitleHint() const { return m_subtitle; }
    RowHint* warningHint() const { return m_warning; }
    QWidget* labels() const { return m_labels; }
    QWidget* control() const { return m_control; }

private:
    QWidget* m_labels;
    QLabel* m_title;
    RowHint* m_subtitle = nullptr;
    RowHint* m_warning = nullptr;
    QWidget* m_control;
};

} // namespace kestrin
