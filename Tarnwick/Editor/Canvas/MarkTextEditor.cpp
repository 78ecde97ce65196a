/*
 * Keeps a text box over the text mark being typed. The session's text editing opens and closes it
 * through began() and ended(); in between, what is typed is handed to the session first, and
 * place() then reads the mark back from the session's document to fit the box. place() also runs
 * when the viewport repaints or resizes, so it must be cheap to repeat and change little when
 * nothing moved.
 */
#include "Tarnwick/Editor/Canvas/MarkTextEditor.h"

#include "Tarnwick/Editor/Canvas/CanvasView.h"
#include "Tarnwick/Editor/Canvas/SessionTextEditing.h"
#include "Tarnwick/Editor/Canvas/TypingField.h"
#include "Tarnwick/Editor/Session/EditorSession.h"
#include "Tarnwick/EditorModel/Rendering/TextLayout.h"

#include <QEvent>

#include <cmath>

namespace tarnwick {

MarkTextEditor::MarkTextEditor(CanvasView& view, SessionTextEditing& text)
    : m_view(view), m_text(text), m_field(std::make_unique<TypingField>(view.viewport()))
{
    m_field->escaped = [this] { m_text.finish(); };
    connect(&m_text, &SessionTextEditing::began, this, &MarkTextEditor::began);
    connect(&m_text, &SessionTextEditing::ended, this, &MarkTextEditor::ended);
    connect(m_field.get(), &QTextEdit::textChanged, this, [this] {
        m_text.setString(m_field->toPlainText());
        place();
    });
    // Every zoom, scroll and layout of the canvas ends in a repaint of its viewport.
    view.viewport()->installEventFilter(this);
}

// The box has the viewport as its parent but belongs to the unique_ptr, so the view must still
// exist here: a viewport destroyed first would delete the box too.
MarkTextEditor::~MarkTextEditor()
{
    m_view.viewport()->removeEventFilter(this);
}

bool MarkTextEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view.viewport() && (event->type() == QEvent::Paint || event->type() == QEvent::Resize)
        && m_field->isVisible())
        place();
    return QObject::eventFilter(watched, event);
}

void MarkTextEditor::began()
{
    m_field->load(m_text.string());
    place();
    m_field->show();
    m_field->setFocus(Qt::OtherFocusReason);
}

void MarkTextEditor::ended()
{
    // Read before hiding, since a hidden widget loses the focus.
    const bool hadFocus = m_field->hasFocus();
    m_field->hide();
    m_field->load({});
    if (hadFocus)
        m_view.setFocus(Qt::OtherFocusReason);
}

void MarkTextEditor::place()
{
    const auto id = m_text.editingID();
    const auto mark = id ? m_view.session().document().annotation(*id) : std::nullopt;
    const auto* text = mark ? mark->shape.as<Shape::Text>() : nullptr;
    if (!text)
        return;
    const QTransform toViewport = m_view.toViewport();
    // Viewport pixels per picture pixel.
    const double k = toViewport.m11();
    // A label size of 24 at zoom 2 on a 96 dpi screen gives 24 * 2 * 72 / 96 = 36 points, which is
    // 48 screen pixels. The floor of 0.5 keeps the size positive, as Qt requires.
    QFont font = TextLayout::font(text->fontSize);
    // The label font's points are picture pixels; the box's are the screen's.
    font.setPointSizeF(std::max(text->fontSize * k * 72 / m_field->logicalDpiY(), 0.5));
    if (m_field->font() != font)
        m_field->setFont(font);
    m_field->setTextColor(TextLayout::textColor(text->style, mark->color).color());
    const Size padding = TextLayout::padding(text->fontSize, text->style);
    const int h = int(std::lround(padding.width * k));
    const int v = int(std::lround(padding.height * k));
    m_field->setPadding({h, v, h, v});

    const Size least = TextLayout::size(text->string, text->fontSize, text->style);
    const QSizeF content = m_field->contentSize();
    const QPointF at = toViewport.map(QPointF(text->origin.x, text->origin.y));
    const QRect frame(at.toPoint(), QSize(int(std::ceil(std::max(least.width * k, content.width()))),
                                          int(std::ceil(std::max(least.height * k, content.height())))));
    // Moving the box repaints the viewport, which calls place() again; the comparison ends that
    // loop.
    if (m_field->geometry() != frame)
        m_field->setGeometry(frame);
}

} // namespace tarnwick
