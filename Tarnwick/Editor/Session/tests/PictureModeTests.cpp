/*
 * Drives an EditorSession in picture mode: select an area or an edit, then move, copy, erase,
 * paste, crop, pick a colour or set text. Results are read back from the document's pixel edits,
 * the rendered picture, the undo stack and the notices the fixture collects. The default picture
 * is white, 400 by 300, with one blue square, so the colour at a point tells where pixels went.
 * The step count separates calls that change the document from those that only touch the selection
 * or the tool settings.
 */
#include "Tarnwick/Editor/Session/tests/SessionTestSupport.h"

#include "Tarnwick/Core/Images/ImageDecoder.h"

#include <gtest/gtest.h>

#include <limits>

namespace tarnwick {
namespace {

using namespace tarnwick::testing;

const QColor blue(0, 0, 255);
// Must match the blue square that SessionFixture paints by default. It covers columns and rows 100
// to 149.
const Rect square{100, 100, 50, 50};

QColor at(EditorSession& session, int x, int y)
{
    return session.picture().pixelColor(x, y);
}

// Hands back a copy, so an edit kept by a test stays as it was while the session goes on to change
// its document.
PixelEdit editAt(const EditorSession& session, qsizetype index)
{
    return session.document().pixelEdits.at(index);
}

class PictureModeTest : public ::testing::Test {
protected:
    // Puts every test of this fixture in picture mode from the start. A test about entering the
    // mode needs a plain SessionFixture instead.
    PictureModeTest() { s().enterPicture(); }
    EditorSession& s() { return *f.session; }

    SessionFixture f;
};

TEST_F(PictureModeTest, MovingAnAreaCutsItOutOnceAndThenShiftsThePiece)
{
    s().selectPicture(square);
    s().nudgePicture(1, 0);
    ASSERT_EQ(s().document().pixelEdits.size(), 1);
    const PixelEdit lifted = editAt(s(), 0);
    const auto* piece = std::get_if<PixelEdit::Piece>(&lifted.kind);
    ASSERT_TRUE(piece);
    EXPECT_EQ(piece->cutFill, rgba::white);
    // The piece now covers columns 101 to 150. Column 100 shows the filled hole, and column 150,
    // white before, shows the last column of the piece.
    EXPECT_EQ(at(s(), 100, 120), QColor(Qt::white));
    EXPECT_EQ(at(s(), 150, 120), blue);
    EXPECT_EQ(f.undoText(), QStringLiteral("Move"));

    s().nudgePicture(10, 0);
    // The second move shifts the same edit, to columns 111 to 160, but still counts as an undo
    // step of its own.
    EXPECT_EQ(s().document().pixelEdits.size(), 1);
    EXPECT_EQ(f.steps(), 2);
    EXPECT_EQ(at(s(), 160, 120), blue);
    s().undo();
    s().undo();
    EXPECT_EQ(at(s(), 100, 120), blue);
    EXPECT_EQ(at(s(), 150, 120), QColor(Qt::white));
}

TEST_F(PictureModeTest, AChosenFillColourFillsTheHole)
{
    // With no fill chosen, the hole in the test above came out white. A chosen colour takes
    // precedence.
    s().setFillColor(rgba::green);
    s().selectPicture(square);
    s().nudgePicture(0, 60);
    EXPECT_EQ(std::get<PixelEdit::Piece>(editAt(s(), 0).kind).cutFill, rgba::green);
}

TEST_F(PictureModeTest, DuplicatesCopyWhatIsShownWithoutAHole)
{
    s().selectPicture(square);
    s().duplicatePicture();
    EXPECT_EQ(at(s(), 120, 120), blue);
    // A copy lands 16 pixels right and down, so the first covers 116 to 165 both ways. The second
    // starts from the first and covers 132 to 181, which is why 180, 180 turns blue below.
    EXPECT_EQ(at(s(), 160, 160), blue);
    EXPECT_EQ(f.undoText(), QStringLiteral("Duplicate"));
    s().duplicatePicture();
    EXPECT_EQ(at(s(), 180, 180), blue);
    ASSERT_EQ(s().document().pixelEdits.size(), 2);
    // The newest copy becomes the selection, so repeated calls walk across the picture.
    EXPECT_EQ(s().pictureSelection(), PictureSelection::edit(editAt(s(), 1).id));

    // A moved piece copied: the copy shows the pixels where the piece is now, no second hole.
    SessionFixture other;
    EditorSession& o = *other.session;
    o.enterPicture();
    o.selectPicture(square);
    o.nudgePicture(100, 0);
    o.duplicatePicture();
    const auto copy = std::get<PixelEdit::Piece>(o.document().pixelEdits.at(1).kind);
    // The source is where the piece stands after the move, 100 + 100 = 200, not where it was first
    // cut. The origin is again 16 further on.
    EXPECT_EQ(copy.source, (Rect{200, 100, 50, 50}));
    EXPECT_EQ(copy.cutFill, std::nullopt);
    EXPECT_EQ(copy.origin, (Point{216, 116}));
    // Column 205 belongs to the moved piece but lies left of the copy, which begins at 216. A hole
    // cut by the copy would show here.
    EXPECT_EQ(o.picture().pixelColor(205, 120), blue);
}

TEST_F(PictureModeTest, ErasingAMovedPieceKeepsItsFilledHoleWhileOtherEditsVanish)
{
    s().selectPicture(square);
    s().nudgePicture(100, 0);
    const QUuid moved = editAt(s(), 0).id;
    s().erasePicture(QStringLiteral("Erase"));
    ASSERT_EQ(s().document().pixelEdits.size(), 1);
    EXPECT_EQ(editAt(s(), 0).id, moved);
    // The piece turns into a fill over the place it was cut from, under the same id. Dropping the
    // edit altogether would bring the blue square back.
    EXPECT_EQ(std::get<PixelEdit::Fill>(editAt(s(), 0).kind).rect, square);
    EXPECT_EQ(at(s(), 220, 120), QColor(Qt::white));
    EXPECT_EQ(s().pictureSelection(), std::nullopt);
    EXPECT_EQ(f.undoText(), QStringLiteral("Erase"));

    // A pasted picture left no hole behind, so erasing it removes the whole edit and only the fill
    // from above remains.
    f.pasteboard.onClipboard = ImageDecoder::Decoded{QImage(10, 10, QImage::Format_ARGB32), 1};
    s().pastePicture();
    s().erasePicture(QStringLiteral("Cut"));
    EXPECT_EQ(s().document().pixelEdits.size(), 1);
    EXPECT_EQ(f.undoText(), QStringLiteral("Cut"));
}

TEST_F(PictureModeTest, ErasingAnAreaOutsideThePictureChangesNothing)
{
    // The picture ends at 400 by 300, so nothing of this area lies on it. No step is made, and the
    // selection stays.
    s().selectPicture(Rect{500, 500, 20, 20});
    s().erasePicture(QStringLiteral("Erase"));
    EXPECT_EQ(f.steps(), 0);
    EXPECT_TRUE(s().pictureSelection().has_value());

    // The area runs from 90.5 to 110.5 and is widened to whole pixels, 90 to 111, hence a side of
    // 21.
    s().selectPicture(Rect{90.5, 90.5, 20, 20});
    s().erasePicture(QStringLiteral("Erase"));
    EXPECT_EQ(std::get<PixelEdit::Fill>(editAt(s(), 0).kind).rect, (Rect{90, 90, 21, 21}));
}

TEST_F(PictureModeTest, CopyPutsWhatIsShownOnTheClipboardOrSaysItFailed)
{
    s().selectPicture(Rect{90, 90, 20, 30});
    s().copyPicture();
    ASSERT_EQ(f.pasteboard.images.size(), 1u);
    const auto copied = ImageDecoder::decode(f.pasteboard.images.front());
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->image.size(), QSize(20, 30));
    // The copy starts at 90, 90, so its pixel 15, 15 is 105, 105 of the picture, inside the
    // square, while 5, 5 is 95, 95, outside it.
    EXPECT_EQ(copied->image.pixelColor(15, 15), blue);
    EXPECT_EQ(copied->image.pixelColor(5, 5), QColor(Qt::white));
    EXPECT_EQ(f.notices, std::vector{PictureNotice::copied()});
    EXPECT_EQ(f.steps(), 0);

    // A session given a null pasteboard has nowhere to copy to and must say so in a notice. It
    // needs its own announce handler, as the fixture's belongs to the other session.
    EditorSession without(QImage(40, 40, QImage::Format_ARGB32_Premultiplied), 1, std::nullopt, std::nullopt, *f.store,
                          f.clipboard, nullptr, f.sleeper);
    std::vector<PictureNotice> notices;
    without.announce = [&](const PictureNotice& notice) { notices.push_back(notice); };
    without.enterPicture();
    without.selectPicture(Rect{0, 0, 10, 10});
    without.copyPicture();
    EXPECT_EQ(notices, std::vector{PictureNotice::failed(QStringLiteral("Copy picture"))});
}

TEST_F(PictureModeTest, PastedPicturesKeepTheirSizeInPointsAndAreCentred)
{
    // The fake clipboard starts out empty, which is reported without adding a step.
    s().pastePicture();
    EXPECT_EQ(f.notices, std::vector{PictureNotice::nothingToPaste()});
    EXPECT_EQ(f.steps(), 0);

    SessionFixture twice(QImage(400, 300, QImage::Format_ARGB32_Premultiplied), 2);
    twice.session->enterPicture();
    twice.pasteboard.onClipboard = ImageDecoder::Decoded{QImage(100, 50, QImage::Format_ARGB32), 1};
    twice.session->pastePicture();
    ASSERT_EQ(twice.session->document().pixelEdits.size(), 1);
    const PixelEdit pasted = twice.session->document().pixelEdits.first();
    // 100 by 50 points at scale 1 become 200 by 100 pixels in a picture of scale 2. Centring gives
    // (400 - 200) / 2 = 100 and (300 - 100) / 2 = 100.
    EXPECT_EQ(std::get<PixelEdit::Image>(pasted.kind).rect, (Rect{100, 100, 200, 100}));
    EXPECT_EQ(twice.session->pictureSelection(), PictureSelection::edit(pasted.id));
    EXPECT_EQ(twice.undoText(), QStringLiteral("Paste"));
}

TEST_F(PictureModeTest, APictureLargerThanAnyPictureMayBeIsRefused)
{
    // Never touched, so its pages are never made.
    const QImage huge(20'001, 20'001, QImage::Format_Grayscale8);
    // QImage turns null when it can't get its memory, and the test would then be pasting an empty
    // picture instead of a huge one.
    ASSERT_FALSE(huge.isNull());
    f.pasteboard.onClipboard = ImageDecoder::Decoded{huge, 1};
    s().pastePicture();
    EXPECT_EQ(f.notices, std::vector{PictureNotice::tooLarge()});
    EXPECT_EQ(f.steps(), 0);
}

TEST_F(PictureModeTest, CropToTheSelection)
{
    // An area only 3 pixels wide is too narrow for a crop and is ignored.
    s().selectPicture(Rect{10, 10, 3, 100});
    s().cropToPictureSelection();
    EXPECT_EQ(f.steps(), 0);
    // This area covers the whole picture, so cropping to it would cut nothing off and no crop is
    // set.
    s().selectPicture(Rect{-5, -5, 500, 500});
    s().cropToPictureSelection();
    EXPECT_EQ(s().document().crop, std::nullopt);
    // From 10.2 to 50.2 widens to 10 to 51, a width of 41. The height already falls on whole
    // pixels and stays 40.
    s().selectPicture(Rect{10.2, 10, 40, 40});
    s().cropToPictureSelection();
    EXPECT_EQ(s().document().crop, (Rect{10, 10, 41, 40}));
    EXPECT_EQ(f.undoText(), QStringLiteral("Crop"));
    EXPECT_EQ(s().pictureSelection(), std::nullopt);
}

TEST_F(PictureModeTest, CancelRevertsPixelEditsAndCropAsOneStep)
{
    const Annotation box = rectangleMark({0, 0, 10, 10});
    s().selectPicture(square);
    s().nudgePicture(5, 5);
    s().selectPicture(Rect{0, 0, 200, 200});
    s().cropToPictureSelection();
    // Commits a mark while picture mode is on. Cancelling must take back only the pixel edits and
    // the crop, so the mark has to outlive it.
    AnnotationDocument withMark = s().document();
    withMark.add(box);
    s().commit(withMark, QStringLiteral("Rectangle"));
    s().cancelPicture();
    EXPECT_EQ(s().mode(), EditorMode::marks);
    EXPECT_TRUE(s().document().pixelEdits.isEmpty());
    EXPECT_EQ(s().document().crop, std::nullopt);
    EXPECT_EQ(s().document().annotations.size(), 1);
    EXPECT_EQ(f.undoText(), QStringLiteral("Cancel Picture Edits"));
    // Cancelling is itself a step, so one undo brings the moved piece back. The mode isn't part of
    // that step and stays as it is.
    s().undo();
    EXPECT_EQ(s().document().pixelEdits.size(), 1);
    EXPECT_EQ(s().mode(), EditorMode::marks);
}

TEST_F(PictureModeTest, CancelAfterOnlySelectingOrAfterUndoingMakesNoStep)
{
    s().selectPicture(square);
    s().cancelPicture();
    EXPECT_EQ(f.steps(), 0);
    s().enterPicture();
    s().selectPicture(square);
    s().nudgePicture(5, 5);
    s().undo();
    s().cancelPicture();
    // The undone move still counts, as it can be redone, while index 0 says that nothing is
    // applied. A step pushed by the cancel would have moved the index to 1.
    EXPECT_EQ(f.steps(), 1);
    EXPECT_EQ(s().undoStack().index(), 0);
}

TEST(PictureModeEntryTest, APendingCropIsAppliedBeforeTheModeRemembersTheDocument)
{
    SessionFixture f;
    EditorSession& s = *f.session;
    s.setTool(EditorTool::crop);
    s.setPendingCrop(Rect{0, 0, 100, 100});
    // Entering applies the pending crop first and only then notes the document to go back to. In
    // the other order, cancelling would lose a crop made before the mode began.
    s.enterPicture();
    EXPECT_EQ(s.tool(), EditorTool::select);
    EXPECT_EQ(s.document().crop, (Rect{0, 0, 100, 100}));
    s.cancelPicture();
    EXPECT_EQ(s.document().crop, (Rect{0, 0, 100, 100}));
    EXPECT_EQ(f.steps(), 1);
}

TEST_F(PictureModeTest, TheEyedropperColoursTheFillOrTheTextAndReturnsToTheToolBefore)
{
    s().setPictureTool(PictureTool::eyedropper);
    // A point off the picture has no colour to pick, so the eyedropper stays in hand for another
    // try.
    s().pickColor({500, 500});
    EXPECT_EQ(s().pictureTool(), PictureTool::eyedropper);
    s().pickColor({120, 120});
    EXPECT_EQ(s().fillColor(), (RGBA{0, 0, 1, 1}));
    EXPECT_EQ(s().pictureTool(), PictureTool::select);
    EXPECT_EQ(s().pictureToolBeforeEyedropper(), std::nullopt);

    // Clears the colour picked above, so that the last check can show that picking for text leaves
    // the fill alone.
    s().setFillColor(std::nullopt);
    s().setPictureTool(PictureTool::text);
    s().setPictureTool(PictureTool::eyedropper);
    // Choosing the eyedropper twice must not make it remember itself, or picking would never lead
    // back to the text tool.
    s().setPictureTool(PictureTool::eyedropper);
    EXPECT_EQ(s().pictureToolBeforeEyedropper(), PictureTool::text);
    s().pickColor({120, 120});
    EXPECT_EQ(s().pictureTool(), PictureTool::text);
    EXPECT_EQ(f.store->pictureText().color, (RGBA{0, 0, 1, 1}));
    EXPECT_EQ(s().fillColor(), std::nullopt);
}

TEST_F(PictureModeTest, PickingWithAPixelTextSelectedRecoloursIt)
{
    AnnotationDocument document = s().document();
    const PixelEdit text = s().newPixelText({10, 10});
    document.pixelEdits.append(text);
    s().commit(document, QStringLiteral("Text"));
    s().selectPixelEdit(text.id);
    s().setPictureTool(PictureTool::eyedropper);
    s().pickColor({120, 120});
    EXPECT_EQ(std::get<PixelText>(editAt(s(), 0).kind).color, (RGBA{0, 0, 1, 1}));
    EXPECT_EQ(f.store->pictureText().color, (RGBA{0, 0, 1, 1}));
    // The new colour is already in the document, but it becomes an undo step only after the settle
    // delay, which passes here.
    f.settle();
    EXPECT_EQ(f.undoText(), QStringLiteral("Change Style"));
}

TEST_F(PictureModeTest, EraserWidths)
{
    struct Case {
        double scale;
        double points;
        double pixels;
    };
    // Points times scale, rounded to whole pixels: 16 * 2 = 32, 2.5 * 3 = 7.5 gives 8, and 3 * 1 =
    // 3.
    for (const Case& c : {Case{2, 16, 32}, Case{3, 2.5, 8}, Case{1, 3, 3}}) {
        SessionFixture fixture(QImage(40, 40, QImage::Format_ARGB32_Premultiplied), c.scale);
        fixture.session->setEraserSize(c.points);
        EXPECT_EQ(std::get<PixelEdit::Brush>(fixture.session->newBrush({5, 5}).kind).width, c.pixels) << c.points;
    }
    const qint64 revision = s().revision();
    // Sizes are held between 2 and 200, and the limited value is the one stored. Each of the three
    // calls raises the revision, even the last, which sets 200 again.
    s().setEraserSize(1);
    EXPECT_EQ(s().eraserSize(), 2);
    s().setEraserSize(500);
    EXPECT_EQ(s().eraserSize(), 200);
    s().setEraserSize(500);
    EXPECT_EQ(s().revision(), revision + 3);
    EXPECT_EQ(f.defaults.value(ToolStyleStore::Keys::eraserSize).toDouble(), 200);
    // Comparisons with NaN are false, so limits alone wouldn't stop it. It has to be turned away,
    // leaving the old size.
    s().setEraserSize(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(s().eraserSize(), 200);
}

TEST_F(PictureModeTest, AnEraserStrokeTakesTheColourAroundIt)
{
    s().setEraserSize(4);
    // The middle of the square has only blue around a brush this narrow, and 10, 10 has only
    // white. A chosen fill colour overrides what is found there.
    EXPECT_EQ(std::get<PixelEdit::Brush>(s().newBrush({125, 125}).kind).color, (RGBA{0, 0, 1, 1}));
    EXPECT_EQ(std::get<PixelEdit::Brush>(s().newBrush({10, 10}).kind).color, rgba::white);
    s().setFillColor(rgba::orange);
    EXPECT_EQ(std::get<PixelEdit::Brush>(s().newBrush({125, 125}).kind).color, rgba::orange);
}

TEST_F(PictureModeTest, PixelTextSizesInPointsAndPixels)
{
    SessionFixture twice(QImage(40, 40, QImage::Format_ARGB32_Premultiplied), 2);
    const PixelText made = std::get<PixelText>(twice.session->newPixelText({3, 4}).kind);
    // The default of 13 points is stored in pixels, 13 * 2 = 26 at scale 2, together with the
    // scale.
    EXPECT_EQ(made.fontSize, 26);
    EXPECT_EQ(made.scale, 2);
    EXPECT_EQ(std::get<PixelText>(s().newPixelText({3, 4}).kind).fontSize, 13);

    AnnotationDocument document = s().document();
    PixelText stored(Point{10, 10}, QStringLiteral("Hi"), 36, 2, PixelText::Weight::bold, rgba::red,
                     PixelText::Alignment::left);
    PixelText broken = stored;
    broken.scale = std::numeric_limits<double>::quiet_NaN();
    const PixelEdit good{QUuid::createUuid(), stored};
    const PixelEdit bad{QUuid::createUuid(), broken};
    document.pixelEdits = {good, bad};
    s().commit(document, QStringLiteral("Text"));
    s().selectPixelEdit(good.id);
    // 36 pixels at scale 2 read as 18 points. A scale of NaN can't be divided by, so the pixel
    // size then stands for the points.
    EXPECT_EQ(s().pictureTextStyle().pointSize, 18);
    s().selectPixelEdit(bad.id);
    EXPECT_EQ(s().pictureTextStyle().pointSize, 36);

    // With no edit selected, the style goes to the store as the default for new text, held between
    // 6 and 200 points.
    s().selectPicture(std::nullopt);
    for (const auto& [asked, kept] : {std::pair{4.0, 6.0}, std::pair{300.0, 200.0}}) {
        PictureTextStyle style = s().pictureTextStyle();
        style.pointSize = asked;
        s().setPictureTextStyle(style);
        EXPECT_EQ(f.store->pictureText().pointSize, kept);
    }
}

TEST_F(PictureModeTest, AStyleOfTextBeingTypedIsShownWithoutAStep)
{
    AnnotationDocument document = s().document();
    const PixelEdit text{QUuid::createUuid(), PixelText(Point{10, 10}, QStringLiteral("Hi"), 20, 1,
                                                        PixelText::Weight::regular, rgba::black,
                                                        PixelText::Alignment::left)};
    document.pixelEdits.append(text);
    s().commit(document, QStringLiteral("Text"));
    s().selectPixelEdit(text.id);
    // While text is being typed, a style change goes straight into the document, with nothing
    // pending. The one step counted below is the commit above.
    s().setEditingTextID(text.id);
    PictureTextStyle style = s().pictureTextStyle();
    style.weight = PixelText::Weight::bold;
    s().setPictureTextStyle(style);
    EXPECT_EQ(std::get<PixelText>(editAt(s(), 0).kind).weight, PixelText::Weight::bold);
    EXPECT_FALSE(s().hasPendingStyleChange());
    EXPECT_EQ(f.steps(), 1);
}

TEST_F(PictureModeTest, TextBeingTypedIsLeftOutOfThePicture)
{
    AnnotationDocument document = s().document();
    const PixelEdit text{QUuid::createUuid(), PixelText(Point{200, 10}, QStringLiteral("MMMM"), 60, 1,
                                                        PixelText::Weight::bold, rgba::black,
                                                        PixelText::Alignment::left)};
    document.pixelEdits.append(text);
    s().commit(document, QStringLiteral("Text"));
    const QImage shown = s().picture();
    s().setEditingTextID(text.id);
    const QImage typing = s().picture();
    EXPECT_NE(shown, typing);
    // QImage compares the format as well as the pixels, so the base is converted first. Equality
    // shows that no trace of the text is drawn while it's being typed.
    EXPECT_EQ(typing, f.session->base().convertToFormat(typing.format()));
}

TEST_F(PictureModeTest, UndoDropsASelectionWhoseEditIsGone)
{
    s().selectPicture(square);
    s().nudgePicture(3, 3);
    EXPECT_TRUE(s().pictureSelection()->asEdit());
    // Undoing removes the edit itself, so a selection kept by id would point at nothing.
    s().undo();
    EXPECT_EQ(s().pictureSelection(), std::nullopt);
}

} // namespace
} // namespace tarnwick
