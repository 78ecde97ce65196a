// The picture bar: which controls show, what its buttons do to the session, its steppers and
// the bindings of the text style.
#include "Tarnwick/Editor/Styles/Bars/ColorDot.h"
#include "Tarnwick/Editor/Styles/PictureBars/BarColorButton.h"
#include "Tarnwick/Editor/Styles/PictureBars/BarIcon.h"
#include "Tarnwick/Editor/Styles/PictureBars/CropBar.h"
#include "Tarnwick/Editor/Styles/PictureBars/PictureBar.h"
#include "Tarnwick/Editor/Styles/PictureBars/PictureColorPopover.h"
#include "Tarnwick/Editor/Styles/PictureBars/PointStepper.h"
#include "Tarnwick/Editor/Styles/Popover/Swatch.h"
#include "Tarnwick/Editor/Styles/Popover/Swatches.h"
#include "Tarnwick/Editor/Styles/tests/StylesTestSupport.h"
#include "Tarnwick/Core/RawEnum.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

#include <algorithm>

using namespace tarnwick;
using namespace tarnwick::testing;
using brackwen::testing::runUntil;

namespace {

const QColor blue(0, 0, 255);

// Enters picture mode on construction, so each test starts where the tools and selections of the
// picture apply.
struct PictureBarFixture : StylesFixture {
    PictureBarFixture() { session->enterPicture(); }

    // A picture text committed to the document, not selected.
    QUuid addText()
    {
        // Works on a copy of the document and hands it back through commit(), which makes the text
        // an undo step of its own. The id is returned because the caller needs it to select the
        // text or look it up later.
        AnnotationDocument document = session->document();
        const PixelEdit text = session->newPixelText({20, 20});
        document.pixelEdits.append(text);
        session->commit(document, QStringLiteral("Text"));
        return text.id;
    }

    PixelText textNamed(const QUuid& id)
    {
        for (const PixelEdit& edit : session->document().pixelEdits)
            if (edit.id == id)
                return std::get<PixelText>(edit.kind);
        ADD_FAILURE() << "no such text";
        return PixelText({}, {}, 1, 1, {}, {}, {});
    }
};

// Selects the old content first, so the typed text replaces it, and ends with Return, which
// commits the field.
void type(QLineEdit* field, const QString& text)
{
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

} // namespace

TEST(PictureBar, EachToolAndSelectionShowsItsOwnControls)
{
    enum class Selected { nothing, area, text };
    struct Case {
        PictureTool tool;
        Selected selected;
        PictureBar::Controls controls;
        bool showsText;
        bool deleteShown;
    };
    using C = PictureBar::Controls;
    // The eraser keeps its own controls even with a text selected, and a selected area wins over
    // the text tool. Delete shows for a selected text but not for the text tool alone, where there
    // is nothing to delete yet.
    const Case cases[] = {
        {PictureTool::eraser, Selected::text, C::eraser, true, false},
        {PictureTool::eraser, Selected::nothing, C::eraser, false, false},
        {PictureTool::text, Selected::area, C::actions, false, false},
        {PictureTool::text, Selected::nothing, C::text, true, false},
        {PictureTool::select, Selected::text, C::text, true, true},
        {PictureTool::select, Selected::area, C::actions, false, false},
        {PictureTool::eyedropper, Selected::area, C::actions, false, false},
        {PictureTool::select, Selected::nothing, C::actions, false, false},
    };
    for (const Case& each : cases) {
        // Puts both values into one number: the tens are the tool and the last digit the
        // selection.
        SCOPED_TRACE(int(each.tool) * 10 + int(each.selected));
        PictureBarFixture f;
        PictureBar bar(*f.session, f.resources);
        f.session->setPictureTool(each.tool);
        if (each.selected == Selected::area)
            f.session->selectPicture(Rect{10, 10, 30, 30});
        if (each.selected == Selected::text)
            f.session->selectPixelEdit(f.addText());
        // Brings the bar up to date at once, without waiting for the session's signals; that the
        // bar also follows by itself is tested separately below.
        bar.sync();
        EXPECT_EQ(bar.controls(), each.controls);
        EXPECT_EQ(PictureBar::showsText(*f.session), each.showsText);
        if (each.controls == C::text) {
            // The bar is not shown in this test, so isVisible() would be false for every control.
            // isVisibleTo(&bar) asks whether the control would show if the bar did.
            EXPECT_EQ(bar.deleteText()->isVisibleTo(&bar), each.deleteShown);
        }
        // The window shows the bar with nothing selected only where it has something to offer.
        EXPECT_EQ(PictureBar::showsWithoutSelection(*f.session), each.controls != C::actions);
    }
}

TEST(PictureBar, FollowsTheSessionByItself)
{
    PictureBarFixture f;
    PictureBar bar(*f.session, f.resources);
    f.session->setPictureTool(PictureTool::eraser);
    // There is no call to sync() in this test, so each wait ends only if the bar has picked up the
    // change from the session.
    EXPECT_TRUE(runUntil([&] { return bar.controls() == PictureBar::Controls::eraser; }));
    f.session->setEraserSize(30);
    EXPECT_TRUE(runUntil([&] { return bar.eraserWidth()->field()->text() == u"30"; }));
    f.session->setPictureTool(PictureTool::select);
    f.session->selectPicture(Rect{0, 0, 40, 20});
    EXPECT_TRUE(runUntil([&] { return bar.sizeLabel()->isVisibleTo(&bar) && bar.sizeLabel()->text() == u"40 × 20 px"; }));
}

TEST(PictureBar, TheSizeLabelDropsFractions)
{
    // Width and height are each cut, not rounded: 1919.7 gives 1919 and 0.9 gives 0. The origin
    // plays no part, unlike in the crop bar, where the same rectangle would grow outward to whole
    // pixels.
    EXPECT_EQ(PictureBar::sizeText(Rect{0.3, 0.6, 1919.7, 1080.2}), QStringLiteral("1919 × 1080 px"));
    EXPECT_EQ(PictureBar::sizeText(Rect{0, 0, 5, 0.9}), QStringLiteral("5 × 0 px"));
    PictureBarFixture f;
    PictureBar bar(*f.session, f.resources);
    bar.sync();
    EXPECT_FALSE(bar.sizeLabel()->isVisibleTo(&bar)) << "nothing selected, nothing to measure";
}

TEST(PictureBar, EraseFillsTheAreaAsOneStepNamedErase)
{
    PictureBarFixture f;
    PictureBar bar(*f.session, f.resources);
    f.session->selectPicture(Rect{100, 100, 50, 50});
    bar.sync();
    // The action buttons are reached by position: 0 erases, 1 duplicates, 2 cuts, 3 copies and 4
    // crops. Reordering them in the bar means changing the numbers in these tests.
    click(bar.actions()[0]);
    EXPECT_EQ(f.undoText(), QStringLiteral("Erase"));
    // The point lies inside the blue square, which covers 100 to 150 both ways, so white here can
    // come only from the fill.
    EXPECT_EQ(f.session->picture().pixelColor(120, 120), QColor(Qt::white)) << "the colour around the square";
    EXPECT_FALSE(f.session->pictureSelection());
}

TEST(PictureBar, CutCopiesTheSelectionAndErasesItAsOneStepNamedCut)
{
    PictureBarFixture f;
    PictureBar bar(*f.session, f.resources);
    f.session->selectPicture(Rect{100, 100, 50, 50});
    bar.sync();
    const int before = f.steps();
    click(bar.actions()[2]);
    // Has to stop the test when it fails, as the next line takes the first image.
    ASSERT_EQ(f.pasteboard.images.size(), 1u);
    EXPECT_EQ(QImage::fromData(f.pasteboard.images[0]).pixelColor(10, 10), blue);
    // Copying adds nothing to the history and erasing adds one step, so a single undo takes back
    // the whole cut.
    EXPECT_EQ(f.steps(), before + 1);
    EXPECT_EQ(f.undoText(), QStringLiteral("Cut"));
    EXPECT_EQ(f.session->picture().pixelColor(120, 120), QColor(Qt::white));
}

TEST(PictureBar, ACutThatCouldNotCopyKeepsThePixels)
{
    // Built by hand, because the fixture comes with a pasteboard. What the session is given is
    // declared before it and so outlives it.
    kestrin::UserDefaults defaults;
    ToolStyleStore store(defaults);
    AnnotationClipboard clipboard;
    ManualSleeper sleeper;
    StyleResources resources;
    // No clipboard to copy to.
    EditorSession session(squarePicture({400, 300}, Qt::white, {100, 100, 50, 50}, Qt::blue), 1, std::nullopt,
                          std::nullopt, store, clipboard, nullptr, sleeper);
    session.enterPicture();
    PictureBar bar(session, resources);
    session.selectPicture(Rect{100, 100, 50, 50});
    bar.sync();
    const int before = session.undoStack().count();
    click(bar.actions()[2]);
    // No copy, no erasing: the cut gives up before it touches the document, so there is neither a
    // step nor a changed pixel.
    EXPECT_EQ(session.undoStack().count(), before);
    EXPECT_EQ(session.picture().pixelColor(120, 120), blue);
}

TEST(PictureBar, CopyDuplicateAndCropAct)
{
    PictureBarFixture f;
    PictureBar bar(*f.session, f.resources);
    f.session->selectPicture(Rect{100, 100, 50, 50});
    bar.sync();
    click(bar.actions()[3]);
    EXPECT_EQ(f.pasteboard.images.size(), 1u);
    click(bar.actions()[1]);
    EXPECT_EQ(f.undoText(), QStringLiteral("Duplicate"));
    EXPECT_EQ(f.session->picture().pixelColor(130, 130), blue) << "the copy, 16 further";
    // Selects the original area again, so the crop is checked against a known rectangle whatever
    // the duplicate left selected.
    f.session->selectPicture(Rect{100, 100, 50, 50});
    bar.sync();
    click(bar.actions()[4]);
    EXPECT_EQ(f.undoText(), QStringLiteral("Crop"));
    ASSERT_TRUE(f.session->document().crop);
    EXPECT_EQ(*f.session->document().crop, (Rect{100, 100, 50, 50}));
}

TEST(PictureBar, DeleteRemovesTheSelectedTextAsAStepNamedErase)
{
    PictureBarFixture f;
    PictureBar bar(*f.session, f.resources);
    f.session->selectPixelEdit(f.addText());
    bar.sync();
    click(bar.deleteText());
    EXPECT_TRUE(f.session->document().pixelEdits.isEmpty());
    // Deleting a text goes into the history under the same name as erasing an area.
    EXPECT_EQ(f.undoText(), QStringLiteral("Erase"));
}

TEST(PictureBar, StepperButtonsStopWhereTheSessionKeepsTheValue)
{
    struct Case {
        PictureTool tool;
        double start;
        bool plus;
        double expected;
    };
    // The eraser moves by 2 between 2 and 200, the text size by 1 between 6 and 200. Starting at a
    // limit, a click outward leaves the value as it is: 200 stays 200.
    const Case cases[] = {
        {PictureTool::eraser, 2, false, 2},   {PictureTool::eraser, 200, true, 200},
        {PictureTool::eraser, 10, true, 12},  {PictureTool::eraser, 10, false, 8},
        {PictureTool::text, 6, false, 6},     {PictureTool::text, 200, true, 200},
        {PictureTool::text, 13, true, 14},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.start);
        PictureBarFixture f;
        PictureBar bar(*f.session, f.resources);
        f.session->setPictureTool(each.tool);
        const bool eraser = each.tool == PictureTool::eraser;
        if (eraser) {
            f.session->setEraserSize(each.start);
        } else {
            // Reads the style, changes the size and writes it back, so the other fields stay as
            // they were.
            PictureTextStyle style = f.session->pictureTextStyle();
            style.pointSize = each.start;
            f.session->setPictureTextStyle(style);
        }
        bar.sync();
        PointStepper* stepper = eraser ? bar.eraserWidth() : bar.textSize();
        click(each.plus ? stepper->plus() : stepper->minus());
        const double stored = eraser ? f.session->eraserSize() : f.session->pictureTextStyle().pointSize;
        EXPECT_EQ(stored, each.expected);
        // The field has to show the value that the session kept, not the one the button asked for.
        EXPECT_EQ(stepper->field()->text(), PointStepper::text(each.expected, QLocale()));
    }
}

TEST(PictureBar, HoldingPlusKeepsAddingUntilReleased)
{
    PictureBarFixture f;
    PictureBar bar(*f.session, f.resources);
    f.session->setPictureTool(PictureTool::eraser);
    f.session->setEraserSize(10);
    bar.sync();
    bar.show();
    BarIcon* plus = bar.eraserWidth()->plus();
    QTest::mousePress(plus, Qt::LeftButton, {}, plus->rect().center());
    // From 10 in steps of 2 it takes five additions to reach 20, so a single click's worth is not
    // enough and the button has to repeat while held.
    EXPECT_TRUE(runUntil([&] { return f.session->eraserSize() >= 20; })) << f.session->eraserSize();
    QTest::mouseRelease(plus, Qt::LeftButton, {}, plus->rect().center());
    const double released = f.session->eraserSize();
    EXPECT_FALSE(plus->isDown());
    // Gives a repeat that is still pending the chance to run; the value read right after the
    // release must not move any more.
    QCoreApplication::processEvents();
    EXPECT_EQ(f.session->eraserSize(), released);
}

TEST(PictureBar, ChangingOneFieldOfASelectedTextKeepsTheOthers)
{
    PictureBarFixture f;
    PictureBar bar(*f.session, f.resources);
    const QUuid id = f.addText();
    f.session->selectPixelEdit(id);
    // Size, colour and alignment are set first, so that a control writing back a whole style of
    // its own instead of its one field would be found out.
    PictureTextStyle style = f.session->pictureTextStyle();
    style.pointSize = 20;
    style.color = rgba::green;
    style.alignment = PixelText::Alignment::center;
    f.session->setPictureTextStyle(style);
    f.settle();
    bar.sync();

    // Sent as a choice by the user, since setting the combo's index from code would not emit
    // activated.
    bar.weight()->activated(bar.weight()->findData(int(PixelText::Weight::bold)));
    f.settle();
    // Read from the document rather than from the session's style, so it shows that the change
    // reached the selected text itself.
    PixelText text = f.textNamed(id);
    EXPECT_EQ(text.weight, PixelText::Weight::bold);
    EXPECT_EQ(text.fontSize, 20);
    EXPECT_EQ(text.color, rgba::green);
    EXPECT_EQ(text.alignment, PixelText::Alignment::center);

    // The fifth swatch of the palette is blue, as the check of the colour below confirms.
    bar.textColor()->colors()->swatches()->swatches()[4]->click();
    f.settle();
    text = f.textNamed(id);
    EXPECT_EQ(text.color, rgba::blue);
    // The weight chosen a moment ago must survive as well, so the second change builds on the
    // first.
    EXPECT_EQ(text.weight, PixelText::Weight::bold);
    EXPECT_EQ(text.fontSize, 20);
    EXPECT_EQ(text.alignment, PixelText::Alignment::center);
    EXPECT_EQ(bar.textColor()->dot()->color(), rgba::blue);
}

TEST(PictureBar, OnlyTheCurrentAlignmentIsTinted)
{
    PictureBarFixture f;
    PictureBar bar(*f.session, f.resources);
    f.session->setPictureTool(PictureTool::text);
    bar.sync();
    for (const auto alignment : allCases<PixelText::Alignment>()) {
        // The buttons are indexed by the value of the enum, so their order in the bar has to be
        // that of PixelText::Alignment.
        click(bar.alignments()[qsizetype(alignment)]);
        EXPECT_EQ(f.session->pictureTextStyle().alignment, alignment);
        // Goes over all the alignments after every click, so a tint left on the previous button
        // fails as well as one missing on the new.
        for (const auto other : allCases<PixelText::Alignment>())
            EXPECT_EQ(bar.alignments()[qsizetype(other)]->isTinted(), other == alignment);
    }
}

TEST(PictureBar, TheTextColourOffersNoAutomaticChoice)
{
    PictureBarFixture f;
    PictureBar bar(*f.session, f.resources);
    f.session->setPictureTool(PictureTool::text);
    bar.sync();
    // An automatic choice exists for the fill alone, so the box is absent from the text colour's
    // popover and not merely hidden.
    EXPECT_EQ(bar.textColor()->colors()->autoBox(), nullptr);
    EXPECT_NE(bar.fillColor()->colors()->autoBox(), nullptr);
}

TEST(PointStepper, ShowsAndReadsDecimalsAsTheLocaleWritesThem)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    struct Shown {
        double value;
        const QLocale* locale;
        const char* text;
    };
    // At most one decimal, rounded: 12.34 shows as 12.3 and 13.37 as 13,4 in German. Whole numbers
    // show none, and 1200 has no grouping separator.
    for (const Shown& each : {Shown{12, &english, "12"}, Shown{12.34, &english, "12.3"}, Shown{2.5, &german, "2,5"},
                              Shown{13.37, &german, "13,4"}, Shown{200, &german, "200"}, Shown{1200, &english, "1200"}})
        EXPECT_EQ(PointStepper::text(each.value, *each.locale), QString::fromUtf8(each.text)) << each.value;
    struct Read {
        const char* text;
        const QLocale* locale;
        std::optional<double> value;
    };
    // Spaces around the number are ignored. Letters and an empty field give no value rather than
    // 0, so the caller can tell them from a typed zero.
    for (const Read& each : {Read{"13.37", &english, 13.37}, Read{"3,5", &german, 3.5}, Read{"abc", &english, {}},
                             Read{"", &german, {}}, Read{" 7 ", &english, 7}})
        EXPECT_EQ(PointStepper::parse(QString::fromUtf8(each.text), *each.locale), each.value) << each.text;
}

TEST(PointStepper, ATypedNumberIsStoredAsTypedAndShownRoundedAndLettersChangeNothing)
{
    double value = 10;
    QWidget host;
    host.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    // The stepper holds no number of its own that counts: it reads and writes through this pair of
    // functions. It is declared after its parent, so it is destroyed first and the host does not
    // delete it a second time.
    PointStepper stepper({[&] { return value; }, [&](double v) { value = v; }}, 1, QStringLiteral("Size"), &host);
    host.show();
    type(stepper.field(), QStringLiteral("13.37"));
    EXPECT_EQ(value, 13.37);
    EXPECT_EQ(stepper.field()->text(), QStringLiteral("13.4"));
    // Refused letters leave the number at 13.37. Taking the rounded text back as input would turn
    // it into 13.4.
    type(stepper.field(), QStringLiteral("xyz"));
    EXPECT_EQ(value, 13.37) << "letters are no number, and the shown 13.4 is no edit";
    // Return on an untouched field is the other way the shown 13.4 could slip into the stored
    // value.
    QTest::keyClick(stepper.field(), Qt::Key_Return);
    EXPECT_EQ(value, 13.37);
}

TEST(PointStepper, AGermanLocaleShowsAndTakesADecimalComma)
{
    double value = 2.5;
    QWidget host;
    // Set on the parent: a child without a locale of its own inherits it, also when it changes
    // later.
    host.setLocale(QLocale(QLocale::German, QLocale::Germany));
    PointStepper stepper({[&] { return value; }, [&](double v) { value = v; }}, 1, QStringLiteral("Size"), &host);
    host.show();
    EXPECT_EQ(stepper.field()->text(), QStringLiteral("2,5"));
    type(stepper.field(), QStringLiteral("3,5"));
    EXPECT_EQ(value, 3.5);
    // A change of the locale shows at once.
    host.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_TRUE(runUntil([&] { return stepper.field()->text() == u"3.5"; })) << stepper.field()->text().toStdString();
}

namespace {

// A picture full of black text, as under a bar floating over a screenshot of a page.
class BusyPictureGround : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.setPen(Qt::black);
        // Lines only 6 apart, each repeated to run across the width, put dark pixels nearly
        // everywhere, so a see-through spot in a bar would have something to show.
        for (int y = 0; y < height(); y += 6)
            painter.drawText(0, y, QStringLiteral("Lorem ipsum dolor sit amet, consectetur adipiscing elit ").repeated(4));
    }
};

// Where the bar shows its own ground: inside its rounded outline and its rim, outside every
// control.
QList<QPoint> groundBetweenControls(QWidget& bar)
{
    // Half the height is left out at either end for the rounded corners and 2 above and below for
    // the rim, where other colours than the plate's are expected.
    QRegion ground(QRect(bar.rect()).adjusted(bar.height() / 2, 2, -bar.height() / 2, -2));
    for (QWidget* child : bar.findChildren<QWidget*>()) {
        const QList<QWidget*> inner = child->findChildren<QWidget*>();
        // Only the innermost visible widgets are cut out. A container is skipped, since taking
        // away its whole rectangle would also remove the gaps between its controls, which are what
        // is being looked at.
        const bool leaf = std::none_of(inner.begin(), inner.end(), [&](QWidget* w) { return w->isVisibleTo(&bar); });
        if (child->isVisibleTo(&bar) && leaf)
            ground -= QRect(child->mapTo(&bar, QPoint()), child->size());
    }
    QList<QPoint> points;
    // The rectangles of a QRegion do not overlap, so no point is listed twice. QRect's right and
    // bottom are inside the rectangle, hence the <=.
    for (const QRect& rect : ground) {
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                points.append({x, y});
    }
    return points;
}

} // namespace

TEST(PictureBar, TheBarsOverThePictureShowNoneOfItBetweenTheirControls)
{
    PictureBarFixture f;
    f.session->selectPicture(Rect{10, 10, 40, 20});
    BusyPictureGround picture;
    picture.resize(700, 120);
    // Both bars belong to the picture widget, which is declared after the fixture, so they are
    // deleted while the session still exists.
    auto* pictureBar = new PictureBar(*f.session, f.resources, &picture);
    auto* cropBar = new CropBar(*f.session, &picture);
    pictureBar->sync();
    pictureBar->move(10, 10);
    cropBar->adjustSize();
    cropBar->move(10, 60);
    // Renders the widget with its children into an image without showing a window, so what lies
    // under the bars is painted first and the bars over it.
    const QImage shown = picture.grab().toImage();
    for (QWidget* bar : {static_cast<QWidget*>(pictureBar), static_cast<QWidget*>(cropBar)}) {
        SCOPED_TRACE(bar->metaObject()->className());
        const QList<QPoint> ground = groundBetweenControls(*bar);
        // Guards the count below, which would be 0 for an empty list too.
        ASSERT_GT(ground.size(), 200) << "the bar shows some ground of its own";
        // Every ground pixel must be exactly the palette's base colour. Even a slightly
        // translucent plate would mix in the black text and differ somewhere.
        const QColor plate = bar->palette().color(QPalette::Base);
        const qsizetype other = std::count_if(ground.begin(), ground.end(), [&](QPoint p) {
            return shown.pixelColor(bar->mapTo(&picture, p)) != plate;
        });
        EXPECT_EQ(other, 0) << "of " << ground.size() << " pixels of the bar's ground";
    }
}
