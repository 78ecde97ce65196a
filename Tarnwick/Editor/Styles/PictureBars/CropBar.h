#pragma once

#include "KestrinKit/KestrinSystem/NextTurn.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QPushButton;

namespace tarnwick {

class EditorSession;
struct Rect;
struct Size;

// The bar an editor window shows in place of its bottom bar while the crop tool is on: the
// size of the crop being edited in whole pixels, the proportions, Reset, Cancel and Crop.
// Each proportion but "Free" refits the crop at once; "Free" only lifts the constraint. Crop
// leaves the crop tool, which applies the crop, and does nothing when the tool is another.
//
// A window makes one per editor window, shows it exactly while `session.tool()` is crop and
// hides the bottom bar meanwhile. The bar follows the session by itself.
class CropBar : public QWidget {
    Q_OBJECT

public:
    explicit CropBar(EditorSession& session, QWidget* parent = nullptr);

    // The pending crop (else the whole image) made integral, as "1440 × 900 px".
    static QString sizeText(const std::optional<Rect>& pendingCrop, const Size& imageSize);

    void sync();

    QLabel* sizeLabel() const { return m_size; }
    QComboBox* proportions() const { return m_ratio; }
    QPushButton* resetButton() const { return m_reset; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* cropButton() const { return m_crop; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void scheduleSync();

    QPointer<EditorSession> m_session;
    QLabel* m_size = nullptr;
    QComboBox* m_ratio = nullptr;
    QPushButton* m_reset = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_crop = nullptr;
    kestrin::NextTurn m_sync{[this] { sync(); }};
};

} // namespace tarnwick
