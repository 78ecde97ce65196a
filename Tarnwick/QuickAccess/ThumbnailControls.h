#pragma once

#include <QWidget>

class QPushButton;
class QToolButton;

namespace tarnwick {

// The dimmed overlay of a card under the pointer: Copy and Save in the middle, close,
// trash, edit and pin in the corners. Created once; configure() retitles them.
class ThumbnailControls : public QWidget {
    Q_OBJECT

public:
    explicit ThumbnailControls(QWidget* parent = nullptr);

    // Without a history copy, copying, trashing and pinning have nothing to work on.
    void configure(bool isSaved, bool isVideo, bool inHistory = true);

    QPushButton* copyButton() const { return m_copy; }
    QPushButton* saveButton() const { return m_save; }
    QToolButton* closeButton() const { return m_close; }
    QToolButton* trashButton() const { return m_trash; }
    QToolButton* editButton() const { return m_edit; }
    QToolButton* pinButton() const { return m_pin; }
    // The symbol the edit button shows now.
    const QString& editSymbol() const { return m_editSymbol; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPushButton* pill();
    QToolButton* icon(const QString& symbol);
    static void setIcon(QToolButton* button, const QString& symbol, const QString& text);
    void place();

    QPushButton* m_copy;
    QPushButton* m_save;
    QToolButton* m_close;
    QToolButton* m_trash;
    QToolButton* m_edit;
    QToolButton* m_pin;
    QString m_editSymbol;
};

} // namespace tarnwick
