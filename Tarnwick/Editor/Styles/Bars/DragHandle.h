#pragma once

#include <QImage>
#include <QPixmap>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

class QMouseEvent;

namespace tarnwick {

class CapsuleButton;

// The handle from which the user drags the edited picture out as a file: the first movement
// of a press on its button starts a file drag of what `fileProvider` yields; a click does
// nothing, and neither does a drag while the provider yields no file.
class DragHandle {
public:
    explicit DragHandle(const QImage& picture);

    CapsuleButton* button() const { return m_button; }
    // The file to hand out; none at creation.
    std::function<std::optional<QString>()> fileProvider;
    // The picture shown under the pointer, fitted into the button's bounds.
    QPixmap dragImage() const;
    // The edited picture, once the window has rendered it.
    void setPreview(QImage picture) { m_preview = std::move(picture); }
    const QImage& preview() const { return m_preview; }

    static QString help();
    // The handle's glyph: a ring round six dots, 16 points square, a template to tint.
    static QImage icon(qreal devicePixelRatio = 2);

private:
    void drag(QMouseEvent* event);

    CapsuleButton* m_button;
    QImage m_preview;
};

} // namespace tarnwick
