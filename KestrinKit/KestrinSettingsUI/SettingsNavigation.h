#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace kestrin {

// Where one settings window is: the section shown while no search runs, the Back and
// Forward history (never trimmed, never stored) and the search text as typed. Sections are
// their keys. Each signal is sent only when its value changed. Main thread.
class SettingsNavigation : public QObject {
    Q_OBJECT

public:
    explicit SettingsNavigation(const QString& start, QObject* parent = nullptr);

    QString current() const { return m_current; }
    QString query() const { return m_query; }
    void setQuery(const QString& query);

    // The current section while the query is empty; none while it holds any character,
    // blanks included.
    std::optional<QString> selection() const;
    // None is ignored; a section navigates to it (and so ends a search).
    void setSelection(const std::optional<QString>& section);

    bool canGoBack() const { return !m_back.isEmpty(); }
    bool canGoForward() const { return !m_forward.isEmpty(); }
    // Oldest first: the last entry is where goBack() and goForward() lead.
    const QStringList& backHistory() const { return m_back; }
    const QStringList& forwardHistory() const { return m_forward; }

    // Always clears the query; to another section, the current one goes onto Back and
    // Forward is emptied.
    void goTo(const QString& section);
    // With no history nothing happens, the query included.
    void goBack();
    void goForward();

signals:
    void currentChanged(const QString& current);
    void queryChanged(const QString& query);
    void selectionChanged();
    void historyChanged();

private:
    void storeQuery(const QString& query);
    void storeCurrent(const QString& section);
    // Tells of the derived selection once per operation, when it differs from before.
    void tellSelection(const std::optional<QString>& before);
    void step(QStringList& from, QStringList& to);

    QString m_current;
    QStringList m_back;
    QStringList m_forward;
    QString m_query;
};

} // namespace kestrin
