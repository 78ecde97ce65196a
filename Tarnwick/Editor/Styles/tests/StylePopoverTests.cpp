// The style popover over a session: its rows per tool, and every control writing into the
// session's style.
#include "Tarnwick/Editor/Styles/Popover/Caption.h"
#include "Tarnwick/Editor/Styles/Popover/CounterNumber.h"
#include "Tarnwick/Editor/Styles/Popover/CustomColorButton.h"
#include "Tarnwick/Editor/Styles/Popover/SegmentTile.h"
#include "Tarnwick/Editor/Styles/Popover/Segments.h"
#include "Tarnwick/Editor/Styles/Popover/SizeTile.h"
#include "Tarnwick/Editor/Styles/Popover/Sizes.h"
#include "Tarnwick/Editor/Styles/Popover/StylePopover.h"
#include "Tarnwick/Editor/Styles/Popover/Swatch.h"
#include "Tarnwick/Editor/Styles/Popover/Swatches.h"
#include "Tarnwick/Editor/Styles/Previews/PreviewTile.h"
#include "Tarnwick/Editor/Styles/Previews/StyleGrid.h"
#include "Tarnwick/Editor/Styles/tests/StylesTestSupport.h"

#include <QAction>
#include <QColorDialog>
#include <QLayout>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

using namespace tarnwick;
using namespace tarnwick::testing;
using brackwen::testing::runUntil;

namespace {

// One row as "caption:control" ("Thickness:sizes5"), "colors", "counter" or "hint:<text>".
QString describe(QWidget* row)
{
    if (qobject_cast<Swatches*>(row))
        return QStringLiteral("colors");
    if (qobject_cast<CounterNumber*>(row))
        return QStringLiteral("counter");
    if (auto* label = qobject_cast<QLabel*>(row))
        return QStringLiteral("hint:") + label->text();
    // Looks at direct children only, so a Caption deeper inside the control is not taken for the
    // row's own.
    const auto* caption = row->findChild<Caption*>(QString(), Qt::FindDirectChildrenOnly);
    QString control = QStringLiteral("?");
    // The number is the count of tiles, so a row that gains or loses a choice changes its
    // description too: five sizes read "sizes5".
    if (auto* sizes = row->findChild<Sizes*>())
        control = QStringLiteral("sizes%1").arg(sizes->tiles().size());
    else if (auto* grid = row->findChild<StyleGrid*>())
        control = QStringLiteral("grid%1").arg(grid->tiles().size());
    else if (auto* segments = row->findChild<Segments*>())
        control = QStringLiteral("segments%1").arg(segments->tiles().size());
    return (caption ? caption->text() : QStringLiteral("?")) + u':' + control;
}

// Follows the layout's order, which is the order on the screen. Items without a widget, such as
// spacers, are passed over.
QStringList rowsShown(StylePopover& popover)
{
    QStringList rows;
    QLayout* layout = popover.content()->layout();
    for (int i = 0; i < layout->count(); ++i)
        if (QWidget* row = layout->itemAt(i)->widget())
            rows.append(describe(row));
    return rows;
}

// Gives null both for none and for several, so a test cannot pick one of many by accident: the
// text tool has three grids and gets null. Style changes can rebuild the rows, so tests call this
// again after one and do not reuse the old pointer.
template <typename T>
T* only(StylePopover& popover)
{
    const auto found = popover.content()->findChildren<T*>();
    return found.size() == 1 ? found.first() : nullptr;
}

// As the user types into the number field and leaves it.
void typeInto(CounterNumber& row, const QString& text)
{
    // QLineEdit::setText() clears the modified flag, which typing would have set, so the flag is
    // put back afterwards. editingFinished is emitted by hand because no real key or focus change
    // takes place.
    row.field()->setText(text);
    row.field()->setModified(true);
    emit row.field()->editingFinished();
}

// The shorter hint goes with tools that have no size row, for which the bracket keys are not
// mentioned. The text tool has its own hint, as its sizes are those of letters.
const QString colorHint = QStringLiteral("hint:1–8 — color");
const QString thicknessHint = QStringLiteral("hint:1–8 — color · [ ] — thickness");

} // namespace

TEST(StylePopover, ShowsTheRowsOfEachTool)
{
    struct Case {
        EditorTool tool;
        QStringList rows;
    };
    const QString colors = QStringLiteral("colors");
    const QString thickness = QStringLiteral("Thickness:sizes5");
    const QString lines3 = QStringLiteral("Line style:grid3");
    const QString lines2 = QStringLiteral("Line style:grid2");
    const QString pointer = QStringLiteral("Pointer (drag from the label):grid3");
    const QString smoothing = QStringLiteral("Smoothing:segments3");
    // Rows are compared whole and in order, so a new row, a moved one or another number of tiles
    // for a tool has to be entered here too.
    const Case cases[] = {
        {EditorTool::select, {colorHint}},
        {EditorTool::arrow, {colors, thickness, lines3, thicknessHint}},
        {EditorTool::line, {colors, thickness, lines3, thicknessHint}},
        {EditorTool::rectangle, {colors, thickness, lines3, thicknessHint}},
        {EditorTool::filledRectangle, {colors, lines2, colorHint}},
        {EditorTool::ellipse, {colors, thickness, lines3, thicknessHint}},
        {EditorTool::text,
         {colors, QStringLiteral("Size:sizes5"), QStringLiteral("Text style:grid6"), lines2, pointer,
          QStringLiteral("hint:1–8 — color · [ ] — size")}},
        {EditorTool::pencil, {colors, thickness, lines3, smoothing, thicknessHint}},
        {EditorTool::highlighter, {colors, thickness, smoothing, thicknessHint}},
        {EditorTool::counter, {colors, thickness, QStringLiteral("counter"), lines2, pointer, thicknessHint}},
        {EditorTool::redact, {colors, QStringLiteral("How to hide:segments3"), colorHint}},
        {EditorTool::spotlight, {colorHint}},
        {EditorTool::magnifier, {colors, thickness, thicknessHint}},
        {EditorTool::crop, {colorHint}},
    };
    StylesFixture f;
    // One popover goes through all the tools, so each sync() must also clear away the rows of the
    // tool before it.
    StylePopover popover(*f.session, f.resources);
    for (const Case& each : cases) {
        f.session->setTool(each.tool);
        popover.sync();
        EXPECT_EQ(popover.shownTool(), each.tool);
        EXPECT_EQ(rowsShown(popover), each.rows) << rawValue(each.tool).toStdString();
        // The width must not depend on the rows, or the popover would change size as the user
        // moves between tools.
        EXPECT_EQ(popover.content()->width(), 268) << rawValue(each.tool).toStdString();
    }
}

TEST(StylePopover, ASelectionShowsItsToolsRowsUntilItIsCleared)
{
    StylesFixture f;
    f.session->setTool(EditorTool::select);
    StylePopover popover(*f.session, f.resources);
    popover.show();
    f.addSelected(rectangleMark(Rect(10, 10, 50, 40)));
    // No sync() is called here: the shown popover has to notice the selection by itself, so the
    // test polls. Four rows are those of the rectangle: colours, thickness, line style and hint.
    ASSERT_TRUE(runUntil([&] { return popover.shownTool() == EditorTool::rectangle && rowsShown(popover).size() == 4; }));

    f.session->setSelection({});
    ASSERT_TRUE(runUntil([&] { return rowsShown(popover) == QStringList{colorHint}; }))
        << "back to the current tool's rows, for select only the hint";
}

TEST(StylePopover, ABlueSwatchMakesTheSelectedArrowBlueAndCtrlZMakesItRedAgain)
{
    StylesFixture f;
    f.session->setTool(EditorTool::arrow);
    const QUuid arrow = f.addSelected(mark(Shape::Arrow{{10, 10}, {200, 100}, std::nullopt}, rgba::red));
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // The window owns the popover, so it is created with new and never deleted here.
    auto* popover = new StylePopover(*f.session, f.resources, &window);
    layout->addWidget(popover);
    // The window's Edit menu stands behind Ctrl+Z.
    QAction undo(QStringLiteral("Undo"), &window);
    undo.setShortcut(QKeySequence::Undo);
    // Lets the shortcut work wherever the focus is in the application, including inside the
    // popover after the click on a swatch.
    undo.setShortcutContext(Qt::ApplicationShortcut);
    QObject::connect(&undo, &QAction::triggered, f.session.get(), &EditorSession::undo);
    window.addAction(&undo);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    auto* swatches = only<Swatches>(*popover);
    ASSERT_NE(swatches, nullptr);
    click(swatches->swatches()[4]);
    // The mark changes within the click itself, before the style change has become an undo step.
    EXPECT_EQ(f.markNamed(arrow).color, rgba::blue) << "the palette's own value, not one through 8-bit channels";
    EXPECT_TRUE(f.session->hasPendingStyleChange());
    // The rows are fetched afresh on each try, since the swatches clicked above may have been
    // replaced by then.
    ASSERT_TRUE(runUntil([&] {
        auto* shown = only<Swatches>(*popover);
        return shown && shown->swatches()[4]->isChosen();
    })) << "the blue swatch is marked";
    EXPECT_EQ(f.store->style(EditorTool::arrow).color, rgba::blue) << "the tool keeps it for new arrows";

    // Half a second later the change has settled into one step.
    ASSERT_FALSE(f.sleeper.requested.empty());
    EXPECT_EQ(f.sleeper.requested.back(), EditorSession::styleSettleDelay);
    f.settle();
    EXPECT_FALSE(f.session->hasPendingStyleChange());
    EXPECT_EQ(f.undoText(), QStringLiteral("Change Style"));

    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
    // One undo is enough to go from blue to red, as the change was settled into a single step.
    EXPECT_EQ(f.markNamed(arrow).color, rgba::red);
}

TEST(StylePopover, ACustomColourMarksTheSwatchItEqualsExactlyAndNoOther)
{
    struct Case {
        RGBA color;
        int marked;
    };
    // The comparison is exact in all four channels. 0.4780001 and 0.478 both become 122 in 8 bits,
    // so comparing through such a colour would wrongly mark blue. Blue at 0.99 alpha must not
    // count as blue either.
    const Case cases[] = {
        {RGBA{0, 0.478, 1, 1}, 4},
        {rgba::white, 7},
        {RGBA{0, 0.478, 1, 0.99}, -1},
        {RGBA{0, 0.4780001, 1, 1}, -1},
    };
    StylesFixture f;
    f.session->setTool(EditorTool::rectangle);
    StylePopover popover(*f.session, f.resources);
    for (const Case& each : cases) {
        // The style is read, changed in one field and written back whole, so the other fields keep
        // their values.
        ToolStyle style = f.session->style();
        style.color = each.color;
        f.session->setStyle(style);
        popover.sync();
        auto* swatches = only<Swatches>(popover);
        ASSERT_NE(swatches, nullptr);
        // With -1 no index is equal, so that case demands that all eight swatches are unmarked.
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(swatches->swatches()[i]->isChosen(), i == each.marked) << i;
    }
}

TEST(StylePopover, TheOptionControlsWriteTheirFieldAlone)
{
    StylesFixture f;
    f.session->setTool(EditorTool::pencil);
    StylePopover popover(*f.session, f.resources);
    popover.show();
    popover.sync();
    // Taken before the first click, as the base for the comparison at the end.
    const ToolStyle before = f.session->style();
    auto* segments = only<Segments>(popover);
    ASSERT_NE(segments, nullptr);
    click(segments->tiles()[2]);
    EXPECT_EQ(f.session->style().smoothing, StrokeSmoothing::strong);
    // Waits for the rows to show the new choice before going on, so that the grid fetched next
    // belongs to the current rows.
    ASSERT_TRUE(runUntil([&] {
        auto* shown = only<Segments>(popover);
        return shown && shown->tiles()[2]->isSelected();
    }));
    // The pencil has a single grid, for the line style, so only() finds it without doubt.
    auto* grid = only<StyleGrid>(popover);
    ASSERT_NE(grid, nullptr);
    click(grid->tiles()[2]);
    EXPECT_EQ(f.session->style().lineStyle, LineStyle::dashed);
    ASSERT_TRUE(runUntil([&] { return only<Sizes>(popover) != nullptr; }));
    click(only<Sizes>(popover)->tiles()[4]);
    // Starts from the old style and changes just the three fields that were clicked. A control
    // that overwrote a neighbour's field, or undid an earlier click, would break the equality.
    ToolStyle expected = before;
    expected.smoothing = StrokeSmoothing::strong;
    expected.lineStyle = LineStyle::dashed;
    expected.size = SizeLevel::extraLarge;
    EXPECT_EQ(f.session->style(), expected);
}

TEST(StylePopover, TheTextStylesKeepTheirOrderWhateverTheValue)
{
    StylesFixture f;
    f.session->setTool(EditorTool::text);
    ToolStyle style = f.session->style();
    // Plain is the last of the six, so a grid that moved the current style to the front would show
    // at once in the titles.
    style.textStyle = TextStyle::plain;
    f.session->setStyle(style);
    StylePopover popover(*f.session, f.resources);
    popover.sync();
    const auto grids = popover.content()->findChildren<StyleGrid*>();
    // The grids come in row order: text style, line style, pointer. The indexes below rely on it.
    ASSERT_EQ(grids.size(), 3);
    QStringList titles;
    for (PreviewTile* tile : grids[0]->tiles())
        titles.append(tile->toolTip());
    EXPECT_EQ(titles, (QStringList{"On a plate", "Pill", "Light plate", "In a frame", "With outline", "Plain text"}));
    EXPECT_TRUE(grids[0]->tiles()[5]->isSelected());
    EXPECT_FALSE(grids[0]->tiles()[0]->isSelected());
    EXPECT_EQ(grids[1]->tiles().size(), 2) << "Classic and Pencil";
}

TEST(StylePopover, SizeTilesGrowLettersForTextAndBarsUpToTenPointsForLines)
{
    // The flag chooses between letter and bar sizes. Letters grow evenly by 3, from 9 to 21, while
    // the thickest bar is 9.6 and so stays under ten.
    QList<double> letters, bars;
    for (const SizeLevel level : sizeLevels::all) {
        letters.append(SizeTile::glyphSize(level, true));
        bars.append(SizeTile::glyphSize(level, false));
    }
    EXPECT_EQ(letters, (QList<double>{9, 12, 15, 18, 21}));
    ASSERT_EQ(bars.size(), 5);
    const QList<double> expected{1.5, 3, 4.8, 7.2, 9.6};
    // Compared with a small tolerance, since values such as 4.8 have no exact binary form.
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(bars[i], expected[i], 1e-9);
}

TEST(StylePopover, StartFromTellsTheNextNumberOnceCountersAtOrAboveItExist)
{
    StylesFixture f;
    f.session->setTool(EditorTool::counter);
    StylePopover popover(*f.session, f.resources);
    popover.show();
    popover.sync();
    auto* row = only<CounterNumber>(popover);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->title()->text(), QStringLiteral("Start from"));
    EXPECT_EQ(row->field()->text(), QStringLiteral("1"));
    // With no counters the next number is the start itself, 1, so a second line would tell nothing
    // new.
    EXPECT_TRUE(row->nextLine()->isHidden());

    AnnotationDocument document = f.session->document();
    for (int n = 1; n <= 3; ++n)
        document.annotations.append(counterMark({20.0 * n, 20}, n));
    f.session->commit(document, QStringLiteral("Counters"));
    // Checked without polling and through the same row pointer: a commit updates the row in place
    // and at once. If it came to rebuild the rows instead, this pointer would no longer be valid.
    EXPECT_FALSE(row->nextLine()->isHidden());
    // Counters 1, 2 and 3 exist, so the next one is one above the highest, 4, and no longer the
    // start of 1.
    EXPECT_EQ(row->nextLine()->text(), QStringLiteral("Next: 4"));

    // No counter has reached 7, so numbering begins at the start itself and the line has nothing
    // to add.
    typeInto(*row, QStringLiteral("7"));
    EXPECT_EQ(f.session->counterStart(), 7);
    EXPECT_TRUE(row->nextLine()->isHidden()) << "7 is the next number now";
}

TEST(StylePopover, TheSelectedCountersNumberIsPassedOnAsTypedAndTheStepperStaysWithinItsRange)
{
    StylesFixture f;
    f.session->setTool(EditorTool::counter);
    // One below the stepper's upper end, so the first step up reaches 999 and the second has to
    // stop there.
    const QUuid counter = f.addSelected(counterMark({50, 50}, 998));
    StylePopover popover(*f.session, f.resources);
    popover.show();
    popover.sync();
    auto* row = only<CounterNumber>(popover);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->title()->text(), QStringLiteral("Number"));
    EXPECT_EQ(row->field()->text(), QStringLiteral("998"));

    // Looks the mark up anew on each call, so it gives the number the session holds now and not
    // the one on the field.
    const auto number = [&] { return f.markNamed(counter).shape.as<Shape::Counter>()->number; };
    row->stepUp()->click();
    row->stepUp()->click();
    EXPECT_EQ(number(), 999) << "the stepper stops at 999";
    EXPECT_EQ(f.undoText(), QStringLiteral("Renumber"));

    struct Typed {
        QString text;
        qint64 number;
    };
    // The entries act on the same counter in turn. 5000 passes although the stepper ends at 999, 0
    // is raised to 1, and "abc" leaves it at 1.
    for (const Typed& typed : {Typed{QStringLiteral("5000"), 5000}, Typed{QStringLiteral("0"), 1},
                               Typed{QStringLiteral("abc"), 1}}) {
        typeInto(*row, typed.text);
        EXPECT_EQ(number(), typed.number) << typed.text.toStdString();
        // The field writes numbers in the user's locale, where 5000 may carry a group separator,
        // so the expected text is made the same way.
        EXPECT_EQ(row->field()->text(), QLocale().toString(typed.number)) << "shows what the session made of it";
    }
    row->stepDown()->click();
    EXPECT_EQ(number(), 1) << "never below 1";
}

TEST(StylePopover, ThePanelsColoursGoToTheStyleWhileOpenAndNoLongerOnceItCloses)
{
    StylesFixture f;
    f.session->setTool(EditorTool::ellipse);
    StylePopover popover(*f.session, f.resources);
    popover.show();
    popover.sync();
    auto* swatches = only<Swatches>(popover);
    ASSERT_NE(swatches, nullptr);
    // Opens the colour panel that the resources share. From here on, the popover listens to it.
    click(swatches->customButton());
    QColorDialog& panel = f.resources.colorPanel.dialog();
    ASSERT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.currentColor().rgb(), rgba::red.color().rgb()) << "opens on the tool's colour";

    // Dragging in the panel: every step reaches the style, and the popover follows.
    panel.setCurrentColor(QColor(10, 200, 30));
    panel.setCurrentColor(QColor(20, 100, 40, 128));
    const RGBA picked = f.session->style().color;
    // The panel's 8-bit channel becomes a fraction, 20 / 255 or about 0.078, and the tolerance
    // takes up the rounding on the way.
    EXPECT_NEAR(picked.red, 20 / 255.0, 1e-6);
    EXPECT_NEAR(picked.green, 100 / 255.0, 1e-6);
    // The panel was given an alpha of 128, about half, yet the style takes the colour as fully
    // opaque.
    EXPECT_EQ(picked.alpha, 1) << "opaque whatever the panel held";
    ASSERT_TRUE(runUntil([&] {
        auto* shown = only<Swatches>(popover);
        return shown && std::none_of(shown->swatches().cbegin(), shown->swatches().cend(),
                                     [](Swatch* swatch) { return swatch->isChosen(); });
    })) << "a custom colour marks no swatch";
    ASSERT_TRUE(f.resources.colorPanel.listening() != nullptr) << "the rebuilt rows keep the panel";

    // Hiding must end the listening right away, because the panel outlives the popover's visit and
    // can go on changing colour. The yellow that follows would otherwise reach the ellipse's
    // style.
    popover.hide();
    EXPECT_EQ(f.resources.colorPanel.listening(), nullptr);
    panel.setCurrentColor(QColor(Qt::yellow));
    EXPECT_EQ(f.session->style().color, picked) << "a closed popover hears nothing";
    EXPECT_TRUE(panel.isVisible()) << "the panel itself stays open";
    // The popover does not close the panel, so the test does, to leave no open window behind.
    panel.hide();
}
