#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace kestrin {

class UserDefaults;

// Keeps a window's frame in the defaults under one key (saveGeometry, base64) whenever it
// moves or resizes, and gives it back (restoreGeometry).
class FrameAutosave : public QObject {
    Q_OBJECT

public:
    FrameAutosave(QWidget* window, const QString& key, UserDefaults* defaults);

    // Whether a stored frame was applied.
    bool restore();
    void save();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window;
    QString m_key;
    UserDefaults* m_defaults;
};

} // namespace kestrin
