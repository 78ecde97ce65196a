#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QToolButton;

namespace tarnwick {

class EditorSession;

// The counter's number: "Number" of the selected counter, or else "Start from" for the next
// ones with a "Next: n" line when counters at or above the start already exist. A typed
// number is passed on as typed (the session limits it); the stepper keeps within 1 to 999.
// The values follow the session while the row is shown.
class CounterNumber : public QWidget {
    Q_OBJECT

public:
    static constexpr qint64 stepperMinimum = 1;
    static constexpr qint64 stepperMaximum = 999;

    explicit CounterNumber(EditorSession& session, QWidget* parent = nullptr);

    // Whether the row edits the selected counter rather than the start number.
    bool editsSelection() const { return m_editsSelection; }
    QLineEdit* field() const { return m_field; }
    QToolButton* stepUp() const { return m_up; }
    QToolButton* stepDown() const { return m_down; }
    QLabel* title() const { return m_title; }
    // Hidden when there is no next number to tell.
    QLabel* nextLine() const { return m_next; }

    // The values the row shows now.
    qint64 value() const;
    void refresh();

private:
    void write(qint64 value);
    void commitTyped();
    void step(int by);

    QPointer<EditorSession> m_session;
    bool m_editsSelection;
    QLabel* m_title = nullptr;
    QLineEdit* m_field = nullptr;
    QToolButton* m_up = nullptr;
    QToolButton* m_down = nullptr;
    QLabel* m_next = nullptr;
};

} // namespace tarnwick
