#pragma once

#include <QKeySequence>
#include <QList>
#include <QObject>

#include <functional>

class QLineEdit;
class QWidget;
class QWindow;

namespace kestrin {

// The keys that every window of the application answers, as other windows on the desktop
// do: Ctrl+W closes it, Escape too where the window asks for it, and the application's own
// keys (its settings, quitting) reach the application from any of them. A window only sees
// the keys that nothing inside it took, so a window's own use of a key comes first.
class WindowKeys final : public QObject {
public:
    struct AppKey {
        QKeySequence key;
        std::function<void()> run;
    };

    explicit WindowKeys(QList<AppKey> appKeys, QObject* parent = nullptr);

    // Answers the keys in the window from now on; again on the same window changes nothing.
    void install(QWidget& window);
    // Installs itself on each ordinary window of the application as it becomes active.
    void followActiveWindows();

    // Marks a window that Escape closes (a settings or list window, not a document).
    static void closeOnEscape(QWidget& window);
    // Escape first empties a field that holds text, as an edit of the user's; only an empty
    // field lets it go on to the window.
    static void clearOnEscape(QLineEdit& field);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void windowActivated(QWindow* window);

    QList<AppKey> m_appKeys;
};

} // namespace kestrin
