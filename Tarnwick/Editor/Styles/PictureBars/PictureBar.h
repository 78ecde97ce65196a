#pragma once

#include "KestrinKit/KestrinSystem/NextTurn.h"
#include "Tarnwick/Editor/Session/PictureTextStyle.h"
#include "Tarnwick/EditorModel/Model/PixelText.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;

namespace tarnwick {

class BarColorButton;
class BarIcon;
class EditorSession;
class PointStepper;
struct Rect;
struct StyleResources;

// The small floating bar of picture mode. It shows one of three control sets, chosen afresh
// whenever the session changes: the eraser's width and fill colour; the size, weight,
// alignment and colour of picture text (with Delete while a text is selected); or the
// selection's actions (Erase, Duplicate, Cut, Copy, Crop to Selection) and its size. Every
// control reads the session and writes it back; the session keeps the values in range.
//
// A window makes one per editor window as a child over its canvas, hidden outside picture
// mode, and places it with positionPictureBar() whenever the session, the zoom or the bar's
// size (contentChanged) changes. The bar registers no keys: its help texts only name them.
class PictureBar : public QWidget {
    Q_OBJECT

public:
    enum class Controls { eraser, text, actions };

    PictureBar(EditorSession& session, StyleResources& resources, QWidget* parent = nullptr);
    ~PictureBar() override;

    // Whether the text controls are the ones to show: with a picture text selected, or with
    // the text tool and nothing selected.
    static bool showsText(const EditorSession& session);
    // The eraser's controls with the eraser, else the text controls where they show, else
    // the selection's actions.
    static Controls controlsFor(const EditorSession& session);
    // Whether the window shows the bar with nothing selected in picture mode.
    static bool showsWithoutSelection(const EditorSession& session);
    // The selection's size label: whole pixels, fractions dropped ("1919 × 1080 px").
    static QString sizeText(const Rect& selection);
    static QString title(PixelText::Weight weight);
    static QString title(PixelText::Alignment alignment);

    // Brings the controls in line with the session now; it also happens by itself, once per
    // burst of changes.
    void sync();
    Controls controls() const { return m_controls; }

    PointStepper* eraserWidth() const { return m_eraserWidth; }
    BarColorButton* fillColor() const { return m_fill; }
    PointStepper* textSize() const { return m_textSize; }
    QComboBox* weight() const { return m_weight; }
    const QList<BarIcon*>& alignments() const { return m_alignments; }
    BarColorButton* textColor() const { return m_textColor; }
    BarIcon* deleteText() const { return m_delete; }
    // Erase, Duplicate, Cut, Copy and Crop to Selection, in order.
    const QList<BarIcon*>& actions() const { return m_actions; }
    QLabel* sizeLabel() const { return m_size; }

signals:
    // The bar's size may have changed: the window places it again.
    void contentChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* makeEraserControls(StyleResources& resources);
    QWidget* makeTextControls(StyleResources& resources);
    QWidget* makeActions();
    void scheduleSync();
    void editTextStyle(const std::function<void(PictureTextStyle&)>& edit);

    QPointer<EditorSession> m_session;
    Controls m_controls = Controls::actions;
    QWidget* m_eraserRow = nullptr;
    QWidget* m_textRow = nullptr;
    QWidget* m_actionsRow = nullptr;
    PointStepper* m_eraserWidth = nullptr;
    BarColorButton* m_fill = nullptr;
    PointStepper* m_textSize = nullptr;
    QComboBox* m_weight = nullptr;
    QList<BarIcon*> m_alignments;
    BarColorButton* m_textColor = nullptr;
    QWidget* m_deleteSeparator = nullptr;
    BarIcon* m_delete = nullptr;
    QList<BarIcon*> m_actions;
    QWidget* m_sizeSeparator = nullptr;
    QLabel* m_size = nullptr;
    kestrin::NextTurn m_sync{[this] { sync(); }};
};

} // namespace tarnwick
