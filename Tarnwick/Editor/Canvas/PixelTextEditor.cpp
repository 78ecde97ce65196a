/*
 * Keeps a typing box over the pixel text that is open in the session and passes what is typed
 * back. The session's change of editing id opens or closes the box through follow(); each edit in
 * the box goes to the text session and then through place(), which fits the box to the text. Paint
 * and resize events of the viewport run place() too, so the box keeps up with zoom, scroll and
 * style.
 */
#include "Tarnwick/Editor/Canvas/PixelTextEditor.h"

#include "Tarnwick/Editor/Canvas/CanvasView.h"
#include "Tarnwick/Editor/Canvas/PixelTextSession.h"
#include "Tarnwick/Editor/Canvas/TypingField.h"
#include "Tarnwick/Editor/Session/EditorSession.h"
#include "Tarnwick/EditorModel/Rendering/PixelTextLayout.h"

#include <QEvent>
#include <QTextDocument>

#include <cmath>

namespace tarnwick {

namespace {

Qt::Alignment qtAlignment(PixelText::Alignment alignment)
{
    switch (alignment) {
    case PixelText::Alignment::left: return Qt::AlignLeft;
    case PixelText::Alignment::center: return Qt::AlignHCenter;
    case PixelText::Alignment::right: return Qt::AlignRight;
    }
    return Qt::AlignLeft;
}

} // namespace

// The box is a child of the viewport but owned by m_field, so this object has to go before the
// view does.
PixelTextEditor::PixelTextEditor(CanvasView& view, PixelTextSession& text)
    : m_view(view), m_text(text), m_field(std::make_unique<TypingField>(view.viewport()))
{
    // Escape ends the typing and lets go of the text, so that its bar goes too; the text tool,
    // whose bar shows while nothing is selected, gives way to selecting.
    m_field->escaped = [this] {
        // Finishing comes first: it clears the editing id, which closes the box, before the
        // selection is dropped.
        m_text.finish();
        EditorSession& session = m_view.session();
        session.selectPicture(std::nullopt);
        if (session.pictureTool() == PictureTool::text)
            session.setPictureTool(PictureTool::select);
    };
    connect(&view.session(), &EditorSession::editingTextIDChanged, this, &PixelTextEditor::follow);
    connect(m_field.get(), &QTextEdit::textChanged, this, [this] {
        m_text.setString(m_field->toPlainText());
        place();
    });
    view.viewport()->installEventFilter(this);
}

PixelTextEditor::~PixelTextEditor()
{
    m_view.viewport()->removeEventFilter(this);
}

bool PixelTextEditor::eventFilter(QObject* watched, QEvent* event)
{
    // Returning the base result lets the viewport still handle the event itself.
    if (watched == m_view.viewport() && (event->type() == QEvent::Paint || event->type() == QEvent::Resize)
        && m_field->isVisible())
        place();
    return QObject::eventFilter(watched, event);
}

// An id whose edit is no longer in the document neither opens nor closes the box.
void PixelTextEditor::follow()
{
    const auto& id = m_text.editingID();
    const auto edit = id ? m_view.session().document().pixelEdit(*id) : std::nullopt;
    const auto* text = edit ? std::get_if<PixelText>(&edit->kind) : nullptr;
    if (text && !m_field->isVisible()) {
        // Forgetting the last appearance makes place() apply font, colour and alignment in full.
        // The string is loaded before place(), which measures it.
        m_shown.reset();
        m_field->load(text->string);
        place();
        m_field->show();
        m_field->setFocus(Qt::OtherFocusReason);
    } else if (!id && m_field->isVisible()) {
        // Read before hide(), since a hidden widget loses the focus.
        const bool hadFocus = m_field->hasFocus();
        m_field->hide();
        m_field->load({});
        m_shown.reset();
        if (hadFocus)
            m_view.setFocus(Qt::OtherFocusReason);
    }
}

void PixelTextEditor::place()
{
    const auto& id = m_text.editingID();
    const auto edit = id ? m_view.session().document().pixelEdit(*id) : std::nullopt;
    const auto* stored = edit ? std::get_if<PixelText>(&edit->kind) : nullptr;
    if (!stored)
        return;
    PixelText text = *stored;
    text.string = m_field->toPlainText();
    const QTransform toViewport = m_view.toViewport();
    const double k = toViewport.m11();
    // Style is applied only when something differs, as place() runs on each viewport paint.
    if (!m_shown || *m_shown != text || m_shownZoom != k) {
        m_shown = text;
        m_shownZoom = k;
        // For example, a font size of 24 at zoom 2 on a 96 dpi box gives 24 * 2 * 72 / 96 = 36
        // points. The floor of 0.5 keeps the size positive, as Qt requires.
        QFont font = PixelTextLayout::font(text.pointSize(), text.weight);
        // The text's points are laid out at its own scale; the box's are the screen's.
        font.setPointSizeF(std::max(text.fontSize * k * 72 / m_field->logicalDpiY(), 0.5));
        if (m_field->font() != font)
            m_field->setFont(font);
        m_field->setTextColor(text.color.color());
        QTextOption option = m_field->document()->defaultTextOption();
        if (option.alignment() != qtAlignment(text.alignment)) {
            option.setAlignment(qtAlignment(text.alignment));
            m_field->document()->setDefaultTextOption(option);
        }
    }
    const Size least = PixelTextLayout::size(text);
    const QSizeF content = m_field->contentSize();
    const QPointF at = toViewport.map(QPointF(text.origin.x, text.origin.y));
    // The larger of the laid-out size and the box's own content wins, rounded up so that no
    // fraction is cut: 200.4 becomes 201.
    const QRect frame(at.toPoint(), QSize(int(std::ceil(std::max(least.width * k, content.width()))),
                                          int(std::ceil(std::max(least.height * k, content.height())))));
    if (m_field->geometry() != frame)
        m_field->setGeometry(frame);
}

} // namespace tarnwick
