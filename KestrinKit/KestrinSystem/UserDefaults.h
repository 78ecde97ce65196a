#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QStringView>
#include <QTimer>

#include <chrono>
#include <functional>
#include <system_error>

namespace kestrin {

// The application's preferences: one JSON object file, each key holding one JSON value.
// Changes are kept in memory at once and written a moment later, so that a burst of changes
// (a slider being dragged) costs one write; flush() writes without waiting and runs at quit
// and on destruction. Every write replaces the file atomically.
//
// A file that cannot be read is moved aside under a new name (never deleted) and the
// defaults are used. A write that fails is logged; the values stay in memory and the next
// write tries again.
class UserDefaults : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds writeDelay{250};

    // "$XDG_CONFIG_HOME/quillmere/defaults.json".
    static QString standardFilePath();

    // Moves a file to a name that must not exist yet (tests make it fail).
    using RenameNoReplace = std::function<std::error_code(const QString& from, const QString& to)>;

    explicit UserDefaults(const QString& filePath = standardFilePath(), QObject* parent = nullptr);
    UserDefaults(const QString& filePath, RenameNoReplace renameNoReplace, QObject* parent = nullptr);
    ~UserDefaults() override;

    QString filePath() const { return m_filePath; }

    // Undefined when the key holds nothing.
    QJsonValue value(QStringView key) const { return m_values.value(key); }
    bool contains(QStringView key) const { return m_values.contains(key); }
    void setValue(QStringView key, const QJsonValue& value);
    void remove(QStringView key);

    // Writes pending changes now; true when the file holds every value (also when nothing
    // was pending).
    bool flush();
    // The application is being removed: forgets every value, deletes the file (one that is
    // not there is no error) and never writes it again, at quit or on destruction either.
    std::error_code removeForGood();

    // Why the last write failed; empty once a write succeeds again.
    QString writeError() const { return m_lastWriteError; }

signals:
    // A key was set to a different value or removed.
    void valueChanged(const QString& key);
    // A write failed for another reason than the last, or succeeded again after failing.
    void writeErrorChanged(const QString& error);

private:
    void load();
    void setAsideUnreadable(const QString& reason);
    void scheduleWrite();
    bool write();

    QString m_filePath;
    RenameNoReplace m_renameNoReplace;
    QJsonObject m_values;
    QTimer m_writeTimer;
    bool m_pending = false;
    // False when an unreadable file could not be moved aside: writing would destroy it.
    bool m_mayWrite = true;
    QString m_lastWriteError;
};

} // namespace kestrin
