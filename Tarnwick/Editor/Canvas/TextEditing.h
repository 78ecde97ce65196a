#pragma once

#include "Tarnwick/EditorModel/Model/AnnotationDocument.h"

#include <QUuid>

namespace tarnwick {

// Typing into a text mark (or a pixel text) in place, over the canvas. The gestures open it
// on a mark and close it; the editor that types lives with the canvas view.
class TextEditing {
public:
    virtual ~TextEditing() = default;

    virtual bool isOpen() const = 0;
    // Opens the mark for typing; `before` is the document the one undo step of the typing
    // starts from (a new label is already in the session's document).
    virtual void begin(const QUuid& id, const AnnotationDocument& before) = 0;
    // Ends typing: commits the text as one step, or removes a label left empty.
    virtual void finish() = 0;
};

} // namespace tarnwick
