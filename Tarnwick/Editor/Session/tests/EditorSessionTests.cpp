/*
 * Drives an editing session through a fixture that also holds the style store, the user defaults,
 * the clipboard and a controllable sleeper. Commits are checked as steps on the undo stack, while
 * previews and style edits are checked to show at once without adding a step. Settling the sleeper
 * runs the delayed style work, so tests look at the state both before and after it. The default
 * picture is 400 by 300 at scale 1; tests about scaling build their own session at scale 2.
 */
#include "Tarnwick/Editor/Session/tests/SessionTestSupport.h"

#include "Tarnwick/EditorModel/Geometry/AnnotationGeometry.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

using namespace tarnwick::testing;

QString name(const char* text)
{
    return QString::fromUtf8(text);
}

// GoogleTest builds a new object for each test, so nothing carries over between tests. The
// accessor dereferences the session held by the fixture and must not be called once a test has
// reset it.
class EditorSessionTest : public ::testing::Test {
protected:
    EditorSession& session() { return *f.session; }
    // Commits a document with these marks added, as a gesture would.
    void addMarks(const QList<Annotation>& marks)
    {
        AnnotationDocument document = session().document();
        for (const Annotation& each : marks)
            document.add(each);
        // However many marks are given, they make one step, which is why the tests below start
        // counting from 1.
        session().commit(document, name("Add"));
    }

    SessionFixture f;
};

TEST_F(EditorSessionTest, ACommitOfAnEqualDocumentMakesNoStepButBumpsTheRevision)
{
    addMarks({rectangleMark({10, 10, 50, 50})});
    const qint64 revision = session().revision();
    // The document is the same as the current one, so the step count and the undo name must still
    // be those of the first commit.
    session().commit(session().document(), name("Nothing"));
    EXPECT_EQ(session().revision(), revision + 1);
    EXPECT_EQ(f.steps(), 1);
    EXPECT_EQ(f.undoText(), name("Add"));
}

TEST_F(EditorSessionTest, ACommitAfterALivePreviewIsOneStepFromWhereThePreviewBegan)
{
    const AnnotationDocument start = session().document();
    AnnotationDocument dragged = start;
    dragged.add(rectangleMark({0, 0, 5, 5}));
    // A preview replaces the document without touching the undo stack. The mark keeps its id
    // between the two previews, as it would in a drag.
    session().setDocument(dragged);
    dragged.annotations[0].shape = Shape::Rectangle{{0, 0, 40, 40}};
    session().setDocument(dragged);
    // The third argument names the document from before the drag. Without it, the undo step could
    // only start from the last preview, which already equals `dragged`.
    session().commit(dragged, name("Rectangle"), start);
    EXPECT_EQ(f.steps(), 1);
    session().undo();
    EXPECT_EQ(session().document(), start);
    session().redo();
    EXPECT_EQ(session().document(), dragged);
}

TEST_F(EditorSessionTest, UndoThinsTheSelectionAndRedoOffersTheSameName)
{
    const Annotation kept = rectangleMark({0, 0, 10, 10});
    const Annotation later = rectangleMark({20, 20, 10, 10});
    addMarks({kept});
    addMarks({later});
    session().setTool(EditorTool::select);
    session().setSelection({kept.id, later.id});
    // Undo takes the second mark out of the document, so its id has to leave the selection too;
    // otherwise the selection would name a mark that no longer exists.
    session().undo();
    EXPECT_EQ(session().selection(), QSet<QUuid>{kept.id});
    EXPECT_EQ(session().document().annotations.size(), 1);
    EXPECT_EQ(session().undoStack().redoText(), name("Add"));
    // Redo brings the mark back but does not select it again.
    session().redo();
    EXPECT_EQ(session().document().annotations.size(), 2);
    EXPECT_EQ(session().selection(), QSet<QUuid>{kept.id});
}

TEST_F(EditorSessionTest, ChangingTheToolEndsTypingSettlesStylesAndStoresTheLastTool)
{
    int typingEnded = 0;
    session().endTextEditing = [&] { ++typingEnded; };
    session().setTool(EditorTool::ellipse);
    EXPECT_EQ(typingEnded, 1);
    EXPECT_EQ(f.defaults.value(ToolStyleStore::Keys::lastTool).toString(), QStringLiteral("ellipse"));

    const qint64 revision = session().revision();
    // The key is removed so that a write caused by choosing the same tool again would be noticed.
    f.defaults.remove(ToolStyleStore::Keys::lastTool);
    session().setTool(EditorTool::ellipse);
    EXPECT_EQ(session().revision(), revision);
    EXPECT_EQ(typingEnded, 1);
    EXPECT_FALSE(f.defaults.contains(ToolStyleStore::Keys::lastTool));

    // The key is still absent here, so any write for the crop tool would make it reappear.
    session().setTool(EditorTool::crop);
    EXPECT_FALSE(f.defaults.contains(ToolStyleStore::Keys::lastTool));
}

TEST_F(EditorSessionTest, TheSelectionSurvivesOnlyTheSelectTool)
{
    const Annotation one = rectangleMark({0, 0, 10, 10});
    addMarks({one});
    session().setTool(EditorTool::select);
    session().setSelection({one.id});
    // Any tool but select would do; leaving select is what clears the selection.
    session().setTool(EditorTool::arrow);
    EXPECT_TRUE(session().selection().isEmpty());
}

TEST_F(EditorSessionTest, TheStartToolIsTheLastStoredOrArrow)
{
    // Raw names are matched with their case, so the capitalised spelling counts as unreadable and
    // gives the arrow.
    for (const auto& [stored, expected] : {std::pair{QStringLiteral("highlighter"), EditorTool::highlighter},
                                           std::pair{QStringLiteral("Highlighter"), EditorTool::arrow}}) {
        f.defaults.setValue(ToolStyleStore::Keys::lastTool, stored);
        // The store was made before the value was written, yet the new session sees it, because
        // lastTool() reads the defaults on each call.
        const EditorSession another(QImage(8, 8, QImage::Format_ARGB32), 2, std::nullopt, std::nullopt, *f.store,
                                    f.clipboard, nullptr, f.sleeper);
        EXPECT_EQ(another.tool(), expected) << stored.toStdString();
    }
}

TEST_F(EditorSessionTest, TheScaleIsAtLeastOneWhileTheDocumentKeepsTheGivenOne)
{
    // NaN compares false with every number, so a clamp that relies on one comparison may let it
    // through; it has to end up as 1 like the small scale.
    for (const double given : {0.5, 1.0, std::numeric_limits<double>::quiet_NaN()}) {
        const EditorSession another(QImage(8, 8, QImage::Format_ARGB32), given, std::nullopt, std::nullopt, *f.store,
                                    f.clipboard, nullptr, f.sleeper);
        EXPECT_EQ(another.scale(), 1) << given;
        EXPECT_EQ(another.document().imageSize, (Size{8, 8}));
    }
    const EditorSession half(QImage(8, 8, QImage::Format_ARGB32), 0.5, std::nullopt, std::nullopt, *f.store,
                             f.clipboard, nullptr, f.sleeper);
    // Only the working scale is raised to 1; the document still records what it was given.
    EXPECT_EQ(half.document().pointScale, 0.5);
}

TEST_F(EditorSessionTest, TheCropToolEditsAPendingCropAndLeavingItAppliesIt)
{
    AnnotationDocument cropped = session().document();
    cropped.crop = Rect{10, 10, 200, 100};
    session().commit(cropped, name("Crop"));
    session().setTool(EditorTool::crop);
    // The pending crop starts from the committed one, while the whole picture is shown so that the
    // crop can also be enlarged.
    EXPECT_EQ(session().pendingCrop(), (Rect{10, 10, 200, 100}));
    EXPECT_EQ(session().displayRect(), (Rect{0, 0, 400, 300}));

    session().setPendingCrop(Rect{20.4, 30.6, 99.2, 50});
    session().setTool(EditorTool::arrow);
    EXPECT_EQ(session().pendingCrop(), std::nullopt);
    // Edges move outwards to whole pixels. The left edge 20.4 becomes 20 and the right edge 119.6
    // becomes 120, giving a width of 100; the top 30.6 becomes 30 and the bottom 80.6 becomes 81,
    // giving a height of 51.
    EXPECT_EQ(session().document().crop, (Rect{20, 30, 100, 51}));
    EXPECT_EQ(f.undoText(), name("Crop"));
    EXPECT_EQ(session().displayRect(), (Rect{20, 30, 100, 51}));
}

TEST_F(EditorSessionTest, CropCommands)
{
    // `crop` and `steps` are the expected outcome; a rejected crop leaves both the document and
    // the undo stack alone.
    struct Case {
        const char* what;
        Rect pending;
        std::optional<Rect> crop;
        int steps;
    };
    // The whole-image case reaches past every edge, so after clipping it removes nothing and
    // counts as no crop. The partly outside case ends at 450 by 350 and is cut at 400 by 300,
    // leaving 50 by 50. The reversed case runs from 60 back to 20 and is stored with a positive
    // size.
    const Case cases[] = {
        {"too narrow", {50, 50, 3, 200}, std::nullopt, 0},
        {"too low", {50, 50, 200, 3}, std::nullopt, 0},
        {"outside", {500, 500, 50, 50}, std::nullopt, 0},
        {"whole image", {-10, -10, 500, 400}, std::nullopt, 0},
        {"partly outside", {350, 250, 100, 100}, Rect{350, 250, 50, 50}, 1},
        {"reversed", {60, 60, -40, -40}, Rect{20, 20, 40, 40}, 1},
    };
    for (const Case& c : cases) {
        // A new fixture for each case starts the step count at zero and leaves no crop from the
        // case before.
        SessionFixture fixture;
        EditorSession& s = *fixture.session;
        s.setTool(EditorTool::crop);
        s.setPendingCrop(c.pending);
        s.setTool(EditorTool::select);
        EXPECT_EQ(s.document().crop, c.crop) << c.what;
        EXPECT_EQ(fixture.steps(), c.steps) << c.what;
    }

    session().setTool(EditorTool::crop);
    session().setPendingCrop(Rect{0, 0, 1000, 1000});
    // A width of 1000 at 16:9 asks for a height of 562.5, which is cut to 562. The rectangle
    // shrinks around its centre and is not yet clipped to the picture.
    session().setCropRatio(CropRatio::sixteenNine);
    EXPECT_EQ(session().pendingCrop()->width, 1000);
    EXPECT_EQ(session().pendingCrop()->height, 562) << "whole pixels";
    EXPECT_EQ(session().pendingCrop()->center(), (Point{500, 500}));
    session().setPendingCrop(Rect{0, 0, 400, 100});
    session().setCropRatio(CropRatio::square);
    // The height of 100 is the limit, so the square is 100 wide and starts at 200 - 50 = 150 to
    // keep the centre.
    EXPECT_EQ(session().pendingCrop(), (Rect{150, 0, 100, 100}));
    // Assigning the same ratio still refits.
    session().setPendingCrop(Rect{0, 0, 400, 100});
    session().setCropRatio(CropRatio::square);
    EXPECT_EQ(session().pendingCrop(), (Rect{150, 0, 100, 100}));

    // Resetting widens the pending crop to the full picture but stays in the crop tool; cancelling
    // leaves the tool without committing, so no step has been made.
    session().resetCrop();
    EXPECT_EQ(session().pendingCrop(), (Rect{0, 0, 400, 300}));
    session().cancelCrop();
    EXPECT_EQ(session().tool(), EditorTool::select);
    EXPECT_EQ(session().document().crop, std::nullopt);
    EXPECT_EQ(f.steps(), 0);
    // Cancelling again, now outside the crop tool, must change nothing.
    session().cancelCrop();
    EXPECT_EQ(session().tool(), EditorTool::select);
}

TEST_F(EditorSessionTest, UndoWhileCroppingPutsThePendingCropAtTheRestoredPicture)
{
    AnnotationDocument cropped = session().document();
    cropped.crop = Rect{10, 10, 100, 100};
    session().commit(cropped, name("Crop"));
    session().setTool(EditorTool::crop);
    // The restored document has no crop, so the pending crop has to follow it to the full picture
    // instead of keeping the undone rectangle.
    session().undo();
    EXPECT_EQ(session().pendingCrop(), (Rect{0, 0, 400, 300}));
}

TEST_F(EditorSessionTest, MarkCommandsOverNothingOneAndSeveralSelected)
{
    const Annotation a = rectangleMark({10, 10, 20, 20});
    const Annotation b = rectangleMark({100, 100, 20, 20}, true);
    const Annotation c = counterMark({200, 200}, 1);
    // An empty `undoName` means that the command must not make a step. The counts are those after
    // the command, starting from three marks.
    struct Case {
        const char* what;
        QSet<QUuid> selected;
        std::function<void(EditorSession&)> command;
        qsizetype marksAfter;
        qsizetype selectedAfter;
        const char* undoName;
    };
    // Duplicating two of three marks gives five, with the two copies selected. Pasting from an
    // empty clipboard keeps the old selection of one.
    const Case cases[] = {
        {"delete nothing", {}, [](EditorSession& s) { s.deleteSelection(QStringLiteral("Delete")); }, 3, 0, ""},
        {"delete one", {a.id}, [](EditorSession& s) { s.deleteSelection(QStringLiteral("Delete")); }, 2, 0, "Delete"},
        {"cut two", {a.id, c.id}, [](EditorSession& s) { s.deleteSelection(QStringLiteral("Cut")); }, 1, 0, "Cut"},
        {"duplicate nothing", {}, [](EditorSession& s) { s.duplicateSelection(); }, 3, 0, ""},
        {"duplicate two", {c.id, a.id}, [](EditorSession& s) { s.duplicateSelection(); }, 5, 2, "Duplicate"},
        {"select all", {a.id}, [](EditorSession& s) { s.selectAll(); }, 3, 3, ""},
        {"paste empty clipboard", {a.id}, [](EditorSession& s) { s.paste(); }, 3, 1, ""},
        {"copy and paste one", {b.id}, [](EditorSession& s) { s.copySelection(), s.paste(); }, 4, 1, "Paste"},
    };
    // The marks, and so their ids, are shared by all cases, while the session and its undo stack
    // are new each time.
    for (const Case& t : cases) {
        SessionFixture fixture;
        EditorSession& s = *fixture.session;
        AnnotationDocument document = s.document();
        for (const Annotation& each : {a, b, c})
            document.add(each);
        s.commit(document, QStringLiteral("Add"));
        s.setTool(EditorTool::select);
        s.setSelection(t.selected);
        const AnnotationDocument before = s.document();
        const qint64 revision = s.revision();
        t.command(s);
        EXPECT_EQ(s.document().annotations.size(), t.marksAfter) << t.what;
        EXPECT_EQ(s.selection().size(), t.selectedAfter) << t.what;
        const bool stepped = *t.undoName != 0;
        // Adding the three marks was the first step, so a command that makes one brings the count
        // to two.
        EXPECT_EQ(fixture.steps(), stepped ? 2 : 1) << t.what;
        if (stepped) {
            EXPECT_EQ(fixture.undoText(), name(t.undoName)) << t.what;
            EXPECT_GT(s.revision(), revision) << t.what;
            s.undo();
            EXPECT_EQ(s.document(), before) << t.what;
            // A second round of redo and undo must arrive at the same document, which shows that
            // redo did not alter what the step holds.
            const AnnotationDocument undone = s.document();
            s.redo();
            s.undo();
            EXPECT_EQ(s.document(), undone) << t.what;
        }
        // This runs after the undo for commands that made a step and right after the command for
        // the others; in both states a selected id must belong to a mark.
        for (const QUuid& id : s.selection())
            EXPECT_TRUE(s.document().annotation(id)) << t.what;
    }
}

TEST_F(EditorSessionTest, DuplicatesKeepDocumentOrderAndLieSixteenPointsAway)
{
    // At scale 2, sixteen points are 32 pixels, so the rectangle moves from 10 to 42 and the
    // counter from 100 to 132.
    SessionFixture twice(QImage(400, 300, QImage::Format_ARGB32_Premultiplied), 2);
    EditorSession& s = *twice.session;
    const Annotation first = rectangleMark({10, 10, 20, 20});
    const Annotation second = counterMark({100, 100}, 4);
    AnnotationDocument document = s.document();
    document.add(first);
    document.add(second);
    s.commit(document, QStringLiteral("Add"));
    s.setTool(EditorTool::select);
    // A set has no order, so the copies can follow the order of the originals only if it is taken
    // from the document.
    s.setSelection({second.id, first.id});
    s.duplicateSelection();
    const auto& marks = s.document().annotations;
    ASSERT_EQ(marks.size(), 4);
    EXPECT_EQ(marks[2].shape.as<Shape::Rectangle>()->rect, (Rect{42, 42, 20, 20}));
    EXPECT_EQ(marks[3].shape.as<Shape::Counter>()->center, (Point{132, 132}));
    EXPECT_EQ(s.selection(), (QSet<QUuid>{marks[2].id, marks[3].id}));
}

TEST_F(EditorSessionTest, PastesStepSixteenPointsAndScaleBetweenPictures)
{
    const Annotation copied = mark(Shape::Line{{10, 10}, {30, 20}}, rgba::red, 4);
    addMarks({copied});
    session().setTool(EditorTool::select);
    session().setSelection({copied.id});
    session().copySelection();
    // Each paste lands one step beyond the previous one, so the line starts at 26, then 42, then
    // 58.
    for (int paste = 1; paste <= 3; ++paste) {
        session().paste();
        // The reference points into the document's list and is used only before the next paste
        // changes that list.
        const Annotation& pasted = session().document().annotations.last();
        EXPECT_EQ(pasted.shape.as<Shape::Line>()->from, (Point{10.0 + 16 * paste, 10.0 + 16 * paste}));
        EXPECT_EQ(session().selection(), QSet<QUuid>{pasted.id});
    }

    // Into a window of scale 2 the marks come twice as large, then step 16 points (32 pixels).
    auto retina = std::make_unique<EditorSession>(QImage(800, 600, QImage::Format_ARGB32_Premultiplied), 2,
                                                  std::nullopt, std::nullopt, *f.store, f.clipboard, nullptr,
                                                  f.sleeper);
    // The clipboard has followed the pastes to 58. Doubling for the larger scale gives 116, and
    // the step of 32 pixels brings the start to 148.
    retina->paste();
    const Annotation& big = retina->document().annotations.last();
    EXPECT_EQ(big.shape.as<Shape::Line>()->from, (Point{2 * 58.0 + 32, 2 * 58.0 + 32}));
    EXPECT_EQ(big.lineWidth, 8);
    // The paste also moves the clipboard to the scale of the window that received it, so the next
    // paste converts from 2 and not from 1.
    EXPECT_EQ(f.clipboard.scale(), 2);
    // And back into scale 1 they are halved again.
    session().paste();
    EXPECT_EQ(session().document().annotations.last().lineWidth, 4);
}

TEST_F(EditorSessionTest, MarksThatWouldMissTheCanvasArePastedInItsMiddle)
{
    // The clipboard is filled directly, without a copy. One step of 16 cannot bring a mark at 5000
    // onto a canvas of 400 by 300, so its centre goes to (200, 150).
    f.clipboard.replace({rectangleMark({5000, 5000, 40, 20})}, 1);
    session().paste();
    const Rect placed = session().document().annotations.last().shape.as<Shape::Rectangle>()->rect;
    EXPECT_EQ(placed.center(), (Point{200, 150}));
}

TEST_F(EditorSessionTest, AStyleChangeShowsAtOnceAndSettlesAsOneStep)
{
    const Annotation box = rectangleMark({10, 10, 50, 50});
    addMarks({box});
    session().setTool(EditorTool::select);
    session().setSelection({box.id});
    EXPECT_EQ(session().styleTool(), EditorTool::rectangle);
    // Three changes in a row stand for a user trying out colours: each shows in the document, but
    // together they must make only one step.
    for (const RGBA color : {rgba::blue, rgba::green, rgba::purple}) {
        ToolStyle style = session().style();
        style.color = color;
        session().setStyle(style);
        EXPECT_EQ(session().document().annotations[0].color, color);
    }
    // The single step is still the one that added the box.
    EXPECT_EQ(f.steps(), 1);
    EXPECT_TRUE(session().hasPendingStyleChange());
    EXPECT_EQ(f.sleeper.requested.back(), EditorSession::styleSettleDelay);
    f.settle();
    EXPECT_FALSE(session().hasPendingStyleChange());
    EXPECT_EQ(f.steps(), 2);
    EXPECT_EQ(f.undoText(), name("Change Style"));
    // The select tool is active, yet the style goes to the tool that matches the selected mark.
    EXPECT_EQ(f.store->style(EditorTool::rectangle).color, rgba::purple);
    EXPECT_TRUE(f.defaults.contains(ToolStyleStore::Keys::toolStyles));
    session().undo();
    EXPECT_EQ(session().document().annotations[0].color, rgba::red);
    // Undo restores the mark only; the style for new rectangles stays as last chosen.
    EXPECT_EQ(f.store->style(EditorTool::rectangle).color, rgba::purple);
}

TEST_F(EditorSessionTest, AnEditDuringAStylePreviewComesAfterItsOwnStyleStep)
{
    const Annotation box = rectangleMark({10, 10, 50, 50});
    addMarks({box});
    session().setTool(EditorTool::select);
    session().setSelection({box.id});
    ToolStyle style = session().style();
    style.size = SizeLevel::extraLarge;
    session().setStyle(style);
    // The pending style change has to be committed first, or undoing the deletion would also lose
    // the new width. The three steps are adding, styling and deleting.
    session().deleteSelection(QStringLiteral("Delete"));
    EXPECT_EQ(f.steps(), 3);
    EXPECT_EQ(f.undoText(), name("Delete"));
    session().undo();
    EXPECT_EQ(f.undoText(), name("Change Style"));
    EXPECT_EQ(session().document().annotations[0].lineWidth, 16);
    // The stale settle finds nothing to do.
    f.settle();
    // The undone deletion still counts, since it remains on the stack for redo.
    EXPECT_EQ(f.steps(), 3);
}

TEST_F(EditorSessionTest, AStyleChangedAndBackMakesNoStep)
{
    session().setTool(EditorTool::rectangle);
    // The box is drawn with the tool's own style, so putting that style back reproduces the same
    // mark exactly.
    const Annotation box = session().styled(Shape::Rectangle{{10, 10, 50, 50}, false});
    addMarks({box});
    session().setTool(EditorTool::select);
    session().setSelection({box.id});
    const ToolStyle original = session().style();
    ToolStyle changed = original;
    changed.color = rgba::blue;
    session().setStyle(changed);
    session().setStyle(original);
    // By now the document equals the one from before the preview, so settling adds nothing to the
    // step that added the box.
    f.settle();
    EXPECT_EQ(f.steps(), 1);
}

TEST_F(EditorSessionTest, SeveralSelectedMarksTakeOnlyTheChangedField)
{
    // The three marks differ in kind, colour and width, and the spotlight takes no style at all.
    const Annotation arrow = mark(Shape::Arrow{{0, 0}, {50, 50}, std::nullopt}, rgba::green, 24);
    const Annotation ellipse = mark(Shape::Ellipse{{100, 100, 40, 40}}, rgba::blue, 5);
    const Annotation spotlight = mark(Shape::Spotlight{{200, 200, 40, 40}}, rgba::black, 1);
    addMarks({arrow, ellipse, spotlight});
    session().setTool(EditorTool::select);
    session().setSelection({arrow.id, ellipse.id, spotlight.id});
    EXPECT_EQ(session().styleTool(), EditorTool::arrow);
    ToolStyle style = session().style();
    // Size and colour are the only fields that differ from the style read before; just these two
    // are passed on.
    style.size = SizeLevel::extraSmall;
    style.color = rgba::orange;
    session().setStyle(style);
    const auto& marks = session().document().annotations;
    // The arrow was 24 wide and the ellipse 5; both get the extra small width, which is 2.5 at
    // scale 1.
    EXPECT_EQ(marks[0].lineWidth, 2.5);
    EXPECT_EQ(marks[1].lineWidth, 2.5);
    EXPECT_EQ(marks[1].color, rgba::orange);
    EXPECT_EQ(marks[2], spotlight);
    // The change reaches the stored style of each selected kind, even the spotlight, whose mark
    // itself stays as it was.
    EXPECT_EQ(f.store->style(EditorTool::ellipse).size, SizeLevel::extraSmall);
    EXPECT_EQ(f.store->style(EditorTool::spotlight).color, rgba::orange);
}

TEST_F(EditorSessionTest, WithNothingSelectedTheStyleGoesToTheToolAndIsWrittenLater)
{
    session().setTool(EditorTool::select);
    // With the select tool and no selection there is no tool to style, so the change below must go
    // nowhere.
    EXPECT_EQ(session().styleTool(), std::nullopt);
    ToolStyle ignored = session().style();
    ignored.color = rgba::blue;
    session().setStyle(ignored);
    EXPECT_EQ(f.store->style(EditorTool::select).color, rgba::red);

    session().setTool(EditorTool::arrow);
    const qint64 revision = session().revision();
    ToolStyle style = session().style();
    style.size = SizeLevel::small;
    session().setStyle(style);
    EXPECT_EQ(session().revision(), revision + 1);
    EXPECT_EQ(f.store->style(EditorTool::arrow).size, SizeLevel::small);
    // The store already has the new size in memory, but the defaults are written only once the
    // delay has passed.
    EXPECT_FALSE(f.defaults.contains(ToolStyleStore::Keys::toolStyles));
    EXPECT_EQ(f.steps(), 0);
    f.settle();
    EXPECT_TRUE(f.defaults.contains(ToolStyleStore::Keys::toolStyles));
    // A second store made from the same defaults shows what was really written, not what the first
    // one remembers.
    EXPECT_EQ(ToolStyleStore(f.defaults).style(EditorTool::arrow).size, SizeLevel::small);
}

TEST_F(EditorSessionTest, APendingStyleWriteOutlivesItsWindow)
{
    session().setTool(EditorTool::arrow);
    ToolStyle style = session().style();
    style.color = rgba::green;
    session().setStyle(style);
    // The session goes away before the delay ends, so the pending write must not depend on it.
    f.session.reset();
    f.settle();
    EXPECT_EQ(ToolStyleStore(f.defaults).style(EditorTool::arrow).color, rgba::green);
}

TEST_F(EditorSessionTest, NewMarksTakeTheStoredStyleOfTheTool)
{
    SessionFixture twice(QImage(40, 30, QImage::Format_ARGB32_Premultiplied), 2);
    EditorSession& s = *twice.session;
    s.setTool(EditorTool::highlighter);
    const Annotation highlighter = s.styled(Shape::Highlighter{{{0, 0}}});
    EXPECT_EQ(highlighter.smoothing, StrokeSmoothing::normal);
    // An unset line style differs from solid: it says that this kind of mark carries none.
    EXPECT_EQ(highlighter.lineStyle, std::nullopt);
    EXPECT_EQ(highlighter.color, rgba::yellow);
    // The highlighter starts at the large level, which is 12 points and so 24 pixels at scale 2.
    // In the same way the medium font of 24 points becomes 48 pixels below.
    EXPECT_EQ(highlighter.lineWidth, 24);
    s.setTool(EditorTool::text);
    const Annotation text = s.styled(Shape::Text{{0, 0}, QString(), s.fontSize(), TextStyle::background});
    EXPECT_EQ(text.lineStyle, LineStyle::solid);
    EXPECT_EQ(text.smoothing, std::nullopt);
    EXPECT_EQ(s.fontSize(), 48);
    s.setTool(EditorTool::magnifier);
    const Annotation lens = s.styled(Shape::Magnifier{{0, 0, 4, 4}, {5, 5, 9, 9}});
    EXPECT_EQ(lens.lineStyle, std::nullopt);
    EXPECT_EQ(lens.smoothing, std::nullopt);
    EXPECT_NE(lens.id, text.id);
}

TEST_F(EditorSessionTest, RenumberingASelectedCounter)
{
    const Annotation counter = counterMark({50, 50}, 3);
    const Annotation box = rectangleMark({10, 10, 5, 5});
    addMarks({counter, box});
    session().setTool(EditorTool::select);
    session().setSelection({box.id});
    EXPECT_EQ(session().selectedCounterNumber(), std::nullopt);
    // With no counter selected, the new number has nothing to go to and makes no step.
    session().setSelectedCounterNumber(7);
    EXPECT_EQ(f.steps(), 1);
    session().setSelection({counter.id});
    EXPECT_EQ(session().selectedCounterNumber(), 3);
    // Numbers start at 1, so zero is raised to 1; the counter keeps its place.
    session().setSelectedCounterNumber(0);
    EXPECT_EQ(session().selectedCounterNumber(), 1);
    EXPECT_EQ(session().document().annotations[0].shape.as<Shape::Counter>()->center, (Point{50, 50}));
    EXPECT_EQ(f.undoText(), name("Renumber"));
}

TEST_F(EditorSessionTest, ObserversHearOnlyRealChanges)
{
    QSignalSpy selection(&session(), &EditorSession::selectionChanged);
    QSignalSpy revision(&session(), &EditorSession::revisionChanged);
    // The selection is already empty, so setting it to empty again must stay silent.
    session().setSelection({});
    EXPECT_EQ(selection.count(), 0);
    // The document has no marks, so selecting all leaves the selection empty and unannounced,
    // although the revision has moved once over the two calls.
    session().selectAll();
    EXPECT_EQ(selection.count(), 0);
    EXPECT_EQ(revision.count(), 1);
}

} // namespace
} // namespace tarnwick
