#pragma once

#include "Tarnwick/EditorModel/Model/PixelText.h"

#include <QObject>

#include <memory>
#include <optional>

namespace tarnwick {

class CanvasView;
class PixelTextSession;
class TypingField;

// Types a pixel text in place: a see-through text box over the canvas where the text is
// painted, in its font, weight, colour and alignment at the current zoom. While it is open
// the box follows the zoom, the scroll and changes of the text's style; the typed string
// wins over the stored one. Escape ends the typing and lets go of the text.
//
// Main thread only.
class PixelTextEditor : public QObject {
    Q_OBJECT

public:
    // Both outlive this object.
    PixelTextEditor(CanvasView& view, PixelTextSession& text);
    ~PixelTextEditor() override;

    TypingField& field() const { return *m_field; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Opens or closes the box as the session opens or ends a pixel text.
    void follow();
    void place();

    CanvasView& m_view;
    PixelTextSession& m_text;
    std::unique_ptr<TypingField> m_field;
    // The appearance last given to the box, at the zoom it was given for.
    std::optional<PixelText> m_shown;
    double m_shownZoom = 0;
};

} // namespace tarnwick
