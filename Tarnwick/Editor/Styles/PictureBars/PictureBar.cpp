/*
 * Builds three rows of controls once and shows one at a time, picked from the session's tool and
 * selection. Controls write to the session; its signals, and those of its style store, come back
 * through scheduleSync() to sync(), which picks the row, refreshes that row alone and emits
 * contentChanged() when the size hint differs. Changes to the text style take a shorter way:
 * editTextStyle() calls sync() directly. The rows must exist before the first sync(), which uses
 * them without a null check.
 */
#include "Tarnwick/Editor/Styles/PictureBars/PictureBar.h"

#include "Tarnwick/Editor/Session/EditorSession.h"
#include "Tarnwick/Editor/Session/EditorText.h"
#include "Tarnwick/Editor/Session/ToolStyleStore.h"
#include "Tarnwick/Editor/Styles/Bars/GlassGroup.h"
#include "Tarnwick/Editor/Styles/PictureBars/BarColorButton.h"
#include "Tarnwick/Editor/Styles/PictureBars/BarIcon.h"
#include "Tarnwick/Editor/Styles/PictureBars/PointStepper.h"
#include "Tarnwick/Editor/Styles/Popover/Caption.h"
#include "Tarnwick/Editor/Styles/Popover/StyleResources.h"
#include "Tarnwick/Core/RawEnum.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

#include <cmath>

namespace tarnwick {

namespace {

// A vertical divider 16 high with 3 on either side.
QWidget* separator(QWidget* parent)
{
    // The margins belong to the box around the line, so hiding the box takes the whole gap of 3 +
    // 1 + 3 away with the line.
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(3, 0, 3, 0);
    auto* line = new QFrame(box);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedSize(1, 16);
    // A plain frame draws its line in the WindowText colour, so fading that one role fades the
    // divider.
    QPalette faint = line->palette();
    QColor ink = faint.color(QPalette::WindowText);
    ink.setAlphaF(0.2f);
    faint.setColor(QPalette::WindowText, ink);
    line->setPalette(faint);
    row->addWidget(line);
    return box;
}

// The rows have no margins of their own because the bar's outer layout supplies them; only the
// spacing between controls is set here.
QHBoxLayout* barRow(QWidget* row)
{
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    return layout;
}

} // namespace

PictureBar::PictureBar(EditorSession& session, StyleResources& resources, QWidget* parent)
    : QWidget(parent)
    , m_session(&session)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(0);
    // The bar is held at its size hint, which changes as rows and single controls are shown or
    // hidden.
    row->setSizeConstraint(QLayout::SetFixedSize);
    // All three rows are made up front and stay alive. A hidden row takes no room in the layout,
    // so switching rows only changes visibility.
    m_eraserRow = makeEraserControls(resources);
    m_textRow = makeTextControls(resources);
    m_actionsRow = makeActions();
    for (QWidget* controls : {m_eraserRow, m_textRow, m_actionsRow})
        row->addWidget(controls);

    for (const auto signal : {&EditorSession::pictureToolChanged, &EditorSession::pictureSelectionChanged,
                              &EditorSession::fillColorChanged, &EditorSession::documentChanged,
                              &EditorSession::revisionChanged, &EditorSession::modeChanged})
        connect(&session, signal, this, &PictureBar::scheduleSync);
    // The style store is an object of its own, so its signal needs a separate connection.
    connect(&session.styleStore(), &ToolStyleStore::stylesChanged, this, &PictureBar::scheduleSync);
    sync();
}

PictureBar::~PictureBar() = default;

// The order of the tests matters. A selected picture text shows the text controls whatever the
// tool is. With the text tool and a selection that is not a text, the answer is false, so that
// selection gets its actions.
bool PictureBar::showsText(const EditorSession& session)
{
    if (session.selectedPixelText())
        return true;
    if (session.pictureTool() != PictureTool::text)
        return false;
    return !session.pictureSelection().has_value();
}

// The eraser is tested first, so its controls show even while a picture text is selected.
PictureBar::Controls PictureBar::controlsFor(const EditorSession& session)
{
    if (session.pictureTool() == PictureTool::eraser)
        return Controls::eraser;
    return showsText(session) ? Controls::text : Controls::actions;
}

// positionPictureBar() looks at this answer only when there is no selection, so it does no harm
// that it is also true with a text selected.
bool PictureBar::showsWithoutSelection(const EditorSession& session)
{
    return showsText(session) || session.pictureTool() == PictureTool::eraser;
}

// Fractions are cut toward zero, so 1919.9 reads 1919. Infinity and NaN read 0, because converting
// them to an integer is undefined.
QString PictureBar::sizeText(const Rect& selection)
{
    const auto whole = [](double value) {
        return std::isfinite(value) ? QString::number(qint64(std::trunc(value))) : QStringLiteral("0");
    };
    return editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "%1 × %2 px"))
        .arg(whole(selection.width), whole(selection.height));
}

// The switch has no default, which lets a compiler warn when a weight is added without a title.
// The empty string after it answers a value outside the enum.
QString PictureBar::title(PixelText::Weight weight)
{
    switch (weight) {
    case PixelText::Weight::regular: return editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Regular"));
    case PixelText::Weight::medium: return editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Medium"));
    case PixelText::Weight::semibold: return editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Semibold"));
    case PixelText::Weight::bold: return editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Bold"));
    }
    return {};
}

QString PictureBar::title(PixelText::Alignment alignment)
{
    switch (alignment) {
    case PixelText::Alignment::left: return editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Align Left"));
    case PixelText::Alignment::center: return editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Center"));
    case PixelText::Alignment::right: return editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Align Right"));
    }
    return {};
}

QWidget* PictureBar::makeEraserControls(StyleResources& resources)
{
    auto* controls = new QWidget(this);
    QHBoxLayout* row = barRow(controls);
    // The callbacks hold a weak pointer of their own. Once the session is gone the getters answer
    // 0 or no colour and the setters do nothing.
    QPointer<EditorSession> session = m_session;
    m_eraserWidth = new PointStepper(
        {[session] { return session ? session->eraserSize() : 0.0; },
         [session](double points) {
             if (session)
                 session->setEraserSize(points);
         }},
        2, editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Eraser width in points ([ and ])")), controls);
    m_fill = new BarColorButton(
        {[session] { return session ? session->fillColor() : std::nullopt; },
         [session](std::optional<RGBA> color) {
             if (session)
                 session->setFillColor(color);
         }},
        true, editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Fill color")), resources.colorPanel,
        [session] {
            // This only changes the tool. With the eyedropper on, controlsFor() no longer picks
            // the eraser's row: the bar turns to the text controls if a picture text is selected,
            // else to the actions.
            if (session)
                session->setPictureTool(PictureTool::eyedropper);
        },
        controls);
    row->addWidget(m_eraserWidth);
    row->addWidget(separator(controls));
    row->addWidget(m_fill);
    return controls;
}

// Getters read the session directly, while changes of size, weight, alignment and colour go
// through editTextStyle(), so that setting one field keeps the others.
QWidget* PictureBar::makeTextControls(StyleResources& resources)
{
    auto* controls = new QWidget(this);
    QHBoxLayout* row = barRow(controls);
    QPointer<EditorSession> session = m_session;
    m_textSize = new PointStepper(
        {[session] { return session ? session->pictureTextStyle().pointSize : 0.0; },
         [this](double points) { editTextStyle([&](PictureTextStyle& style) { style.pointSize = points; }); }},
        1, editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Size in points")), controls);
    row->addWidget(m_textSize);
    row->addWidget(separator(controls));

    m_weight = new QComboBox(controls);
    m_weight->setFocusPolicy(Qt::NoFocus);
    m_weight->setAccessibleName(editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Weight")));
    m_weight->setToolTip(m_weight->accessibleName());
    m_weight->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The enum value travels as item data, which is what sync() searches for and the handler below
    // converts back.
    for (const auto weight : allCases<PixelText::Weight>())
        m_weight->addItem(title(weight), int(weight));
    // activated reports the user's choice only. The setCurrentIndex() call in sync() does not
    // raise it, so a refresh never writes the style.
    connect(m_weight, &QComboBox::activated, this, [this](int index) {
        const auto weight = PixelText::Weight(m_weight->itemData(index).toInt());
        editTextStyle([&](PictureTextStyle& style) { style.weight = weight; });
    });
    row->addWidget(m_weight);
    row->addWidget(separator(controls));

    // Indexed by the enum's value, so the symbols must stand in the enum's order: value 1 takes
    // "text.aligncenter".
    static constexpr std::array alignmentSymbols{"text.alignleft", "text.aligncenter", "text.alignright"};
    for (const auto alignment : allCases<PixelText::Alignment>()) {
        auto* button = new BarIcon(QString::fromLatin1(alignmentSymbols[size_t(alignment)]), title(alignment),
                                   [this, alignment] {
                                       editTextStyle([&](PictureTextStyle& style) { style.alignment = alignment; });
                                   },
                                   controls);
        // sync() turns a position in this list back into an alignment, so the buttons must be
        // appended in the order of the enum's values, starting at 0.
        m_alignments.append(button);
        row->addWidget(button);
    }
    row->addWidget(separator(controls));

    // A text has to have a colour: an empty choice is written as black. The fill colour differs,
    // as its setter hands the empty value on to the session.
    m_textColor = new BarColorButton(
        {[session]() -> std::optional<RGBA> {
             if (!session)
                 return std::nullopt;
             return session->pictureTextStyle().color;
         },
         [this](std::optional<RGBA> color) {
             editTextStyle([&](PictureTextStyle& style) { style.color = color.value_or(rgba::black); });
         }},
        false, editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Text color")), resources.colorPanel,
        [session] {
            if (session)
                session->setPictureTool(PictureTool::eyedropper);
        },
        controls);
    row->addWidget(m_textColor);

    // The divider is kept as a member because sync() hides it together with Delete; otherwise a
    // divider would be left at the end of the row.
    m_deleteSeparator = separator(controls);
    m_delete = new BarIcon(QStringLiteral("trash"), editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Delete")),
                           [session] {
                               if (session)
                                   session->erasePicture(editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Erase")));
                           },
                           controls);
    row->addWidget(m_deleteSeparator);
    row->addWidget(m_delete);
    return controls;
}

QWidget* PictureBar::makeActions()
{
    auto* controls = new QWidget(this);
    QHBoxLayout* row = barRow(controls);
    QPointer<EditorSession> session = m_session;
    // Wraps a plain function in a callback that checks the session first, so the operations in the
    // table can take a reference and need no check of their own.
    const auto act = [session](void (*operation)(EditorSession&)) {
        return [session, operation] {
            if (session)
                operation(*session);
        };
    };
    struct Action {
        const char* symbol;
        const char* help;
        void (*operation)(EditorSession&);
    };
    // The lambdas capture nothing and so convert to function pointers. The order here is the order
    // on the bar and in actions().
    const std::array table{
        Action{"trash", QT_TRANSLATE_NOOP("Tarnwick_Editor", "Erase (Delete)"),
               [](EditorSession& s) { s.erasePicture(editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Erase"))); }},
        Action{"plus.square.on.square", QT_TRANSLATE_NOOP("Tarnwick_Editor", "Duplicate (Alt + drag)"),
               [](EditorSession& s) { s.duplicatePicture(); }},
        // Erased only once it is safely on the clipboard: a failed copy keeps the pixels.
        Action{"scissors", QT_TRANSLATE_NOOP("Tarnwick_Editor", "Cut (Ctrl+X)"),
               [](EditorSession& s) {
                   if (s.copyPicture())
                       s.erasePicture(editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Cut")));
               }},
        Action{"doc.on.doc", QT_TRANSLATE_NOOP("Tarnwick_Editor", "Copy (Ctrl+C)"),
               [](EditorSession& s) { s.copyPicture(); }},
        Action{"crop", QT_TRANSLATE_NOOP("Tarnwick_Editor", "Crop to Selection"),
               [](EditorSession& s) { s.cropToPictureSelection(); }},
    };
    for (const Action& action : table) {
        // The divider goes in once four buttons exist, so it stands before the fifth, Crop to
        // Selection. Adding or moving an entry in the table means checking this number.
        if (m_actions.size() == 4)
            row->addWidget(separator(controls));
        auto* button = new BarIcon(QString::fromLatin1(action.symbol), editorText(action.help),
                                   act(action.operation), controls);
        m_actions.append(button);
        row->addWidget(button);
    }
    // The divider and the label form a pair that sync() shows only with a selection.
    m_sizeSeparator = separator(controls);
    m_size = new QLabel(controls);
    Caption::style(*m_size);
    m_size->setFont(Caption::digits(m_size->font()));
    m_size->setContentsMargins(6, 0, 6, 0);
    row->addWidget(m_sizeSeparator);
    row->addWidget(m_size);
    return controls;
}

// Copies the current style, lets the caller change it and writes the whole style back, so
// untouched fields keep their values. The edit runs before this returns, which is why callers may
// capture their locals by reference.
void PictureBar::editTextStyle(const std::function<void(PictureTextStyle&)>& edit)
{
    if (!m_session)
        return;
    PictureTextStyle style = m_session->pictureTextStyle();
    edit(style);
    m_session->setPictureTextStyle(style);
    // Done at once and not on the next turn, so the controls show straight away what the session
    // made of the new value.
    sync();
}

void PictureBar::scheduleSync()
{
    // Several signals may follow one change; asking through m_sync gathers them into a single
    // sync().
    m_sync.request();
}

void PictureBar::sync()
{
    if (!m_session)
        return;
    // Taken before any visibility or text changes, as the comparison at the end needs the old
    // size.
    const QSize before = sizeHint();
    const EditorSession& session = *m_session;
    m_controls = controlsFor(session);
    m_eraserRow->setVisible(m_controls == Controls::eraser);
    m_textRow->setVisible(m_controls == Controls::text);
    m_actionsRow->setVisible(m_controls == Controls::actions);
    // Only the visible row is refreshed. The others may hold old values, but a row is always
    // refreshed in the same pass that shows it.
    switch (m_controls) {
    case Controls::eraser:
        m_eraserWidth->refresh();
        m_fill->refresh();
        break;
    case Controls::text: {
        const PictureTextStyle style = session.pictureTextStyle();
        m_textSize->refresh();
        // The search goes by the weight's value; a weight that is not listed gives -1 and leaves
        // the box without a current entry.
        m_weight->setCurrentIndex(m_weight->findData(int(style.weight)));
        // The position in the list stands for the alignment, so exactly the button of the current
        // one is tinted and the rest lose their tint.
        for (qsizetype i = 0; i < m_alignments.size(); ++i)
            m_alignments[i]->setTinted(PixelText::Alignment(i) == style.alignment);
        m_textColor->refresh();
        const bool selected = session.selectedPixelText().has_value();
        m_deleteSeparator->setVisible(selected);
        m_delete->setVisible(selected);
        break;
    }
    case Controls::actions: {
        const auto selection = session.pictureSelectionRect();
        m_sizeSeparator->setVisible(selection.has_value());
        m_size->setVisible(selection.has_value());
        // Without a selection the label keeps its old text, which is hidden and is replaced before
        // the label shows again.
        if (selection)
            m_size->setText(sizeText(*selection));
        break;
    }
    }
    adjustSize();
    // Emitted only for a real difference in size, so a refresh that merely changes a value or a
    // tint does not make the window place the bar again.
    if (sizeHint() != before)
        emit contentChanged();
}

void PictureBar::paintEvent(QPaintEvent*)
{
    GlassGroup::paintPlate(*this, height() / 2.0, GlassGroup::Plate::solid);
}

} // namespace tarnwick
