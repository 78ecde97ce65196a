#pragma once

#include <QWidget>

class QLabel;

namespace kestrin {

// The application's icon, name and a line under it, at the top of a sidebar.
class AppHeader : public QWidget {
    Q_OBJECT

public:
    explicit AppHeader(const QString& subtitle, QWidget* parent = nullptr);

    // The application's display name, else its name, else the process's name. Read afresh.
    static QString appName();
    // The application's version, else "—". Read afresh.
    static QString version();

    QLabel* nameLabel() const { return m_name; }
    QLabel* subtitleLabel() const { return m_subtitle; }

private:
    QLabel* m_name;
    QLabel* m_subtitle;
};

} // namespace kestrin
