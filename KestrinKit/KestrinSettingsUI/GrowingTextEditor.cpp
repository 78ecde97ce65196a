/*
 * Sizes a borderless QTextEdit to its wrapped text by measuring that text in a separate
 * QTextDocument and fixing the widget's height to the result. Typing runs through textChanged(),
 * which writes the binding and refits. A change of the bound value comes back through follow() and
 * replaces the text with the editor's signals blocked, so it is not written back. Width changes
 * reach the same fitting code through resizeEvent().
 */
#include "KestrinKit/KestrinSettingsUI/GrowingTextEditor.h"

#include "KestrinKit/KestrinSettingsUI/SettingsStyle.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QTextDocument>
#include <QTextEdit>

#include <cmath>

namespace kestrin {

namespace {

// Extra space left and right of the text. Measuring, editor geometry and placeholder must all use
// the same value, or the measured wrapping differs from the wrapping shown.
constexpr int textInset = 5;

} // namespace

GrowingTextEditor::GrowingTextEditor(Binding<QString> text, const QString& placeholder, std::optional<int> maxHeight,
                                     QWidget* parent)
    : QWidget(parent)
    , m_binding(std::move(text))
    , m_placeholder(placeholder)
    , m_maxHeight(maxHeight)
    , m_editor(new QTextEdit(this))
{
    m_editor->setAcceptRichText(false);
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->setFont(SettingsStyle::font(12));
    m_editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_editor->viewport()->setAutoFillBackground(false);
    m_editor->setAutoFillBackground(false);
    // Matches the zero margin of the measuring document in contentHeight().
    m_editor->document()->setDocumentMargin(0);
    QPalette clear = m_editor->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    m_editor->setPalette(clear);
    m_editor->setPlainText(m_binding.get ? m_binding.get() : QString());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    fitHeight();

    // Connected only after the first text is loaded, so that loading does not write to the
    // binding.
    connect(m_editor, &QTextEdit::textChanged, this, &GrowingTextEditor::textChanged);
    m_binding.follow(this, [this] {
        const QString stored = m_binding.get();
        // The user's own typing can come back here; setting equal text again would reset the
        // cursor and the undo history.
        if (stored != m_editor->toPlainText()) {
            // With textChanged silenced, the refit and repaint have to be called here by hand.
            const QSignalBlocker quiet(m_editor);
            m_editor->setPlainText(stored);
            fitHeight();
            update();
        }
    });
}

void GrowingTextEditor::textChanged()
{
    const QString typed = m_editor->toPlainText();
    if (m_binding.set && (!m_binding.get || m_binding.get() != typed))
        m_binding.set(typed);
    fitHeight();
    update();
}

void GrowingTextEditor::fitHeight()
{
    // Grows at once, before anything is typed on a new line.
    setFixedHeight(heightForWidth(width() > 0 ? width() : sizeHint().width()));
}

bool GrowingTextEditor::showsPlaceholder() const
{
    return m_editor->document()->isEmpty();
}

int GrowingTextEditor::contentHeight(int width) const
{
    // The document lays out every line, the empty one after a trailing line feed too.
    QTextDocument measure;
    measure.setDefaultFont(m_editor->font());
    measure.setDocumentMargin(0);
    measure.setPlainText(m_editor->toPlainText());
    // At width 240 the text gets 240 - 3 - 3 - 10 = 224 pixels. The floor of 1 matters because a
    // negative text width turns wrapping off in QTextDocument.
    measure.setTextWidth(std::max(1, width - insets.left() - insets.right() - 2 * textInset));
    const int lines = int(std::ceil(measure.size().height()));
    const int height = std::max(lines, QFontMetrics(m_editor->font()).lineSpacing());
    // The cap covers the text alone: with a maximum of 100, heightForWidth() adds the insets 6 + 8
    // and gives 114.
    return m_maxHeight ? std::min(height, *m_maxHeight) : height;
}

int GrowingTextEditor::textHeight() const
{
    return contentHeight(width());
}

int GrowingTextEditor::heightForWidth(int width) const
{
    return contentHeight(width) + insets.top() + insets.bottom();
}

QSize GrowingTextEditor::sizeHint() const
{
    return {240, heightForWidth(width() > 0 ? width() : 240)};
}

QSize GrowingTextEditor::minimumSizeHint() const
{
    return {40, heightForWidth(width() > 0 ? width() : 240)};
}

void GrowingTextEditor::resizeEvent(QResizeEvent*)
{
    m_editor->setGeometry(rect().marginsRemoved(insets).adjusted(textInset, 0, -textInset, 0));
    // Fixing the height causes another resize at the same width; the heights then agree and the
    // cycle ends.
    if (heightForWidth(width()) != height())
        fitHeight();
}

void GrowingTextEditor::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath field;
    field.addRoundedRect(QRectF(rect()), 7, 7);
    painter.fillPath(field, SettingsStyle::fieldFill(palette()));
    if (showsPlaceholder()) {
        painter.setFont(m_editor->font());
        painter.setPen(SettingsStyle::tertiary(palette()));
        painter.drawText(rect().marginsRemoved(insets).adjusted(textInset, 0, -textInset, 0),
                         Qt::AlignLeft | Qt::AlignTop, m_placeholder);
    }
}

} // namespace kestrin
